// What the running session tells a `trovander --who` through its console socket: its node, the caller,
// the minutes left, the screen the door is at and the minute it started.
#pragma once

// The screen the door is at, as a `--who` shows it ("main menu"); the door's loop over screens says it.
// Until then it is "start-up". The text must outlive the session (a literal).
void SetSessionScreen(const char* name);

// The facts handed to the console socket; start-up does it when it offers the console.
void InstallSessionFacts();

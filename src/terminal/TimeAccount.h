// The caller's time while the session runs: the minutes in the door, used and left, the sysop's changes
// to them, the last key and the inactivity limit; and the functions that keep them. The session owns the
// one account and hands it to the terminal at start-up; at the end it puts the figures the drop files give
// back (minutes left and used, the changes) into the drop file's record for its writer.
#pragma once

#include <cstdint>

#include "dropfiles/DropFileRecord.h"

struct TimeAccount {
    int16_t startMinute = 0;      // the minute of the day the door started
    int16_t currentMinute = 0;    // the clock's minute, counted on from startMinute past midnight
    int16_t minutesInDoor = 0;
    int16_t minutesUsed = 0;      // since the caller's logon
    int16_t minutesLeft = 0;      // never below 0
    // Minutes taken off the caller's time: the sysop's Time- adds 5, Time+ takes 5 away, a chat gives its
    // own length back.
    int16_t timeAdjust = 0;
    int32_t lastActivity = 0;     // seconds since midnight: a call's start, the last key, a chat or shell's end
    int16_t inactivityLimit = 0;  // seconds
};

// The counts brought up to the clock's minute, for a caller who logged on at the record's logonMinute and
// was given its minutesGiven; every status line does it, drawn or not.
void CountMinutes(TimeAccount& time, const DropFileRecord& caller);
// The inactivity limit as the watch applies it: one under a minute is five minutes.
int32_t InactivityLimitSeconds(const TimeAccount& time);
// Seconds from `then` to `now`, both times of day: a midnight between them is counted.
int32_t SecondsSince(int32_t now, int32_t then);

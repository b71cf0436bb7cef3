// The probes of the caller's terminal (DetectAnsi.cpp): ANSI, then UTF-8.
#pragma once

// Whether the caller's terminal answers a cursor-position request (ANSI on), and, when the charset is
// left to the probe, whether it decodes UTF-8.
void DetectAnsi();

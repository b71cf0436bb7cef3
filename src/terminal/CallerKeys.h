// The caller's bytes as keys (CallerKeys.cpp): position reports and receivers' headers taken out.
#pragma once

#include <cstdint>

// The caller's next byte as a key, 0 when none waits: a terminal's cursor-position report (ESC [ row ;
// column R) is taken out whole, however late a probe's answer comes. Bytes from an ESC on are held while
// they may still be one; they are keys once they cannot be, or half a second after the ESC.
uint8_t NextCallerKey();
// How long the input loop may sleep before held bytes are given up as keys; -1 when none are held.
int CallerKeyWaitMs();
// What the caller has typed ahead is thrown away: any held bytes, what the line holds, and the rest of a
// burst still coming in (a paste), for two seconds at most.
void DropCallerTypeAhead();

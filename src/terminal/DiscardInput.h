// The caller's bytes thrown away until the line is quiet (DiscardInput.cpp).
#pragma once

struct ProtocolTail;

// Throws away what the caller has sent, and goes on doing so until the line has been quiet for a
// moment (a few seconds at most, so that a caller who never stops sending cannot hold the door).
void DiscardCallerInput();
// The caller's bytes thrown away until none has come for quietMs, or for longestMs in all. With a tail,
// each batch is followed through it, and a receiver's header begun is waited for to its end; without
// one, the line's bytes are dropped as they stand.
void ThrowAwayCallerBytes(int quietMs, int longestMs, ProtocolTail* tail);

// How long the input loop may sleep before its next turn (InputWait.cpp).
#pragma once

#include <cstdint>

// The input loop's status draws, in seconds of the clock: the times at every multiple of the one, the
// whole rows at every multiple of the other.
constexpr int32_t kStatusTimesStep = 30;
constexpr int32_t kStatusWholeStep = 181;

int InputWaitMs(int32_t callStart, int32_t timeoutSeconds);
// A multiple of step seconds of the time of day lies after previous and no later than now.
bool ClockStepCrossed(int32_t previous, int32_t now, int32_t step);

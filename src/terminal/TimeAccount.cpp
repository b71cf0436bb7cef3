// The caller's time account kept: the minute counts across midnight, the inactivity limit, the seconds
// between two times of day.
#include "terminal/TimeAccount.h"

#include "base/Clock.h"

namespace {

constexpr int32_t kDay = 86400;
constexpr int kMinutesADay = 1440;

}  // namespace

void CountMinutes(TimeAccount& time, const DropFileRecord& caller) {
    int current = MinuteOfDay();
    if (current < time.startMinute) current += kMinutesADay;
    time.currentMinute = int16_t(current);
    time.minutesInDoor = int16_t(current - time.startMinute);
    int used = current - caller.logonMinute;
    if (used < 0) used += kMinutesADay;
    time.minutesUsed = int16_t(used);
    int left = caller.minutesGiven - time.timeAdjust - time.minutesInDoor;
    time.minutesLeft = int16_t(left < 1 ? 0 : left);
}

int32_t InactivityLimitSeconds(const TimeAccount& time) {
    return time.inactivityLimit < 60 ? 300 : time.inactivityLimit;
}

int32_t SecondsSince(int32_t now, int32_t then) {
    int32_t d = now - then;
    return d < 0 ? d + kDay : d;
}

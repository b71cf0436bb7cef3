// The terminal's cursor-position report, ESC [ row ; column R, taken a byte at a time: the probes
// read their answer with it, and the caller's keys are kept clear of such answers with it.
#pragma once

#include <cstdint>

#include "base/Text.h"

struct PositionReport {
    static constexpr uint8_t kEsc = 27;
    // kNone: the bytes so far are no report (or none has begun).
    enum Stage { kNone, kAfterEsc, kRow, kColumn } stage = kNone;
    int row = 0, column = 0, digits = 0;
    bool complete = false;

    // An ESC always begins a report afresh; any byte that cannot come next ends the one begun.
    void Take(uint8_t b) {
        bool digit = IsDigit(char(b));
        if (b == kEsc) {
            stage = kAfterEsc;
        } else if (stage == kAfterEsc && b == '[') {
            stage = kRow, row = column = digits = 0;
        } else if ((stage == kRow || stage == kColumn) && digit) {
            int& n = stage == kRow ? row : column;
            if (n < 10000) n = n * 10 + (b - '0');
            ++digits;
        } else if (stage == kRow && b == ';' && digits > 0) {
            stage = kColumn, digits = 0;
        } else if (stage == kColumn && b == 'R' && digits > 0) {
            complete = true;
        } else {
            stage = kNone;
        }
    }
};

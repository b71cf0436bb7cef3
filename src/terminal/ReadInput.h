// One line or key from the caller and the local keyboard, in one wait (ReadInput.cpp).
#pragma once

#include <cstdint>

void ReadInput(int maxLength, int32_t timeoutSeconds, int foreground, int background);

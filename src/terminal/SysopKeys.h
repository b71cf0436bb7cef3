// The table of sysop keys on the local keyboard (SysopKeys.cpp).
#pragma once

#include "base/Keys.h"

// The sysop keys of the local keyboard; returns true when the key ends the ReadInput call (the chat's Esc).
bool SysopKey(PcKey key);

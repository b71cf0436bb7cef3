// The table of sysop keys on the local keyboard (SysopKeys.cpp).
#pragma once

#include <optional>
#include <string>

#include "base/Keys.h"

// The sysop key's action, run by the ReadInput call that read it. When the key ends that call, the text
// the call returns (the chat's Esc: the ESC character); nothing when the call goes on.
std::optional<std::string> SysopKey(PcKey key);

// The end of a door session: the farewell, the drop file written back, the line closed, the exit; and
// the same end when the carrier is lost.
#pragma once

#include <string>

[[noreturn]] void EndSession(const std::string& mode);
[[noreturn]] void HandleCarrierLoss();

// The end of a door session: the farewell, the drop file written back, the line closed, the exit; and
// the same end when the carrier is lost.
#pragma once

#include "base/WaysOut.h"

// The session ended: the farewell texts when asked (a local session has none), the drop file written
// back, the line closed, exit code 0. Why it ended goes into the call history.
[[noreturn]] void EndSession(Farewell farewell, SessionEnd why = SessionEnd::kLeft);
[[noreturn]] void HandleCarrierLoss();

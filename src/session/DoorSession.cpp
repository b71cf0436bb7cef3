// The single session record instance.
#include "session/DoorSession.h"

DoorSession session;

void ResetSession() { session = DoorSession{}; }

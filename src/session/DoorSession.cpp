// The single session record instance.
#include "session/DoorSession.h"

DoorSession session;

void ResetSession() { session = DoorSession{}; }

bool CallerOnLine() { return session.localOnly != 1; }
bool SysopSees() { return session.localDisplay != 0; }

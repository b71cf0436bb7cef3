// The single session record instance.
#include "session/DoorSession.h"

DoorSession session;

void ResetSession() { session = DoorSession{}; }

bool CallerOnLine() { return !session.dropFile.localOnly; }
bool SysopSees() { return session.dropFile.localDisplay; }

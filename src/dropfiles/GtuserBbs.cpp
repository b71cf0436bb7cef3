// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadGtUserBbs() { throw DoorError{53}; }

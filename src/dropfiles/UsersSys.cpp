// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadUsersSys() { throw DoorError{53}; }
void WriteUsersSys() { throw DoorError{53}; }

// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadPcboardSys() { throw DoorError{53}; }
void WritePcboardSys() { throw DoorError{53}; }

// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadDorinfo() { throw DoorError{53}; }
void WriteDorinfo() { throw DoorError{53}; }

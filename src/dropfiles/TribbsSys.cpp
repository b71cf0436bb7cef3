// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadTribbsSys() { throw DoorError{53}; }
void WriteTribbsSys() { throw DoorError{53}; }

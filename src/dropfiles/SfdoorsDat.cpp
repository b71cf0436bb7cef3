// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadSfdoorsDat() { throw DoorError{53}; }
void WriteSfdoorsDat() { throw DoorError{53}; }

// Placeholder until this format is written: fails like a missing file.
#include "dropfiles/DropFiles.h"
#include "session/Endings.h"
void ReadCallinfoBbs() { throw DoorError{53}; }
void WriteCallinfoBbs() { throw DoorError{53}; }

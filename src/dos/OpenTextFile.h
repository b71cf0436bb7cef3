// A text file opened by its DOS name for the piecewise reader (base/TextFile.h), its failures thrown with
// their error numbers.
#pragma once

#include <string>

#include "base/TextFile.h"

// Opens the file for reading (shared); a failure, now or at a read, throws DoorError with its number.
void OpenTextFile(TextFile& file, const std::string& name);

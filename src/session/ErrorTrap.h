// The error table and the error log line.
#pragma once

#include <string>

std::string ErrorText(int number);
// "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44:05" and CR LF.
std::string ErrorLogLine(int number, int location, const std::string& date, const std::string& time);

// The error table, the error log line and its appending.
#pragma once

#include <functional>
#include <string>

std::string ErrorText(int number);
// "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44:05" and CR LF.
std::string ErrorLogLine(int number, int location, const std::string& date, const std::string& time);

// A descriptor held back from start-up on, so that the error log's line is written even when the door
// has run out of them (too many open files).
void ReserveErrorLogDescriptor();
// The held-back descriptor given up while body runs and taken again after: for the error log's line and
// the system log's connection.
void WithErrorLogDescriptorLent(const std::function<void()>& body);
// One line appended to MARLST.ERR, on the held-back descriptor; a failure throws its DoorError.
void AppendToErrorLog(const std::string& line);

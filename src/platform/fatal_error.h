#pragma once
// The report of a program that cannot run at all (no window, no drawing context): "Error: " and
// the reason. It goes to standard error; on Windows a window program's standard error reaches no
// one, so the same text also shows in a message box titled "Kestrow", and the call returns once
// the user has closed it.

#include <string>

namespace platform {

void report_fatal_error(const std::string& reason);

}  // namespace platform

#pragma once
#include <optional>
#include <string>

namespace platform {

// The computer's name as the system gives it: the COMPUTERNAME variable when set, else the host
// name; absent when neither is known. Not trimmed or checked.
std::optional<std::string> computer_name();

}  // namespace platform

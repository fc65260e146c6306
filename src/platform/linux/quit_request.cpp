// On Linux nothing asks a running program to end: a package update replaces its files in place.

#include "platform/quit_request.h"

namespace platform {

std::unique_ptr<QuitListener> listen_for_quit_request(std::function<void()>, std::string*) {
  return nullptr;
}

bool ask_running_program_to_quit() {
  return false;
}

}  // namespace platform

#pragma once
// Another program asking the running one to end: the installer and the uninstaller do so before
// they replace or remove its files, rather than pulling them from under it. On Windows the request
// is the named event "Local\KestrowQuit" of the user's session, which the first instance listens
// for while it runs. On Linux the package manager replaces a running program's files without
// harm, so nothing asks and nothing listens there.

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Listens for as long as it lives; its thread is stopped and joined when it goes.
class QuitListener {
 public:
  virtual ~QuitListener() = default;
};

// Starts listening. `on_quit` is called once, on the listener's thread, when another program
// asks; it must not block. None where nothing can ask, or when the listener cannot be set up;
// when that is because somebody else holds the request's name, `refused` (if given) says so.
std::unique_ptr<QuitListener> listen_for_quit_request(std::function<void()> on_quit,
                                                      std::string* refused = nullptr);

// Asks the running program to end, without waiting for it; false when none listens.
bool ask_running_program_to_quit();

}  // namespace platform

// The quit request on Windows: a manual-reset event in the session's namespace, created by the
// first instance and waited for on a thread of its own. The installer opens it by name and sets
// it, then waits for the single-instance mutex to go with the process.

#include "platform/quit_request.h"

#include <windows.h>

#include <thread>

#include "platform/windows/handle.h"
#include "platform/windows/owner_only.h"

namespace platform {
namespace {

constexpr wchar_t kQuitEventName[] = L"Local\\KestrowQuit";

class EventQuitListener : public QuitListener {
 public:
  EventQuitListener(windows::Handle quit, windows::Handle stop, std::function<void()> on_quit)
      : quit_(std::move(quit)), stop_(std::move(stop)), on_quit_(std::move(on_quit)) {
    thread_ = std::thread([this] { run(); });
  }

  ~EventQuitListener() override {
    ::SetEvent(stop_.get());
    thread_.join();
  }

 private:
  void run() {
    const HANDLE both[] = {stop_.get(), quit_.get()};
    if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) on_quit_();
  }

  windows::Handle quit_;
  windows::Handle stop_;
  std::function<void()> on_quit_;
  std::thread thread_;  // last: it starts once everything it uses exists
};

}  // namespace

std::unique_ptr<QuitListener> listen_for_quit_request(std::function<void()> on_quit,
                                                      std::string* refused) {
  // Only the user may set the event: nobody else can make the program quit.
  auto security = windows::OwnerOnly::make();
  windows::Handle quit(
      ::CreateEventW(security ? security->attributes() : nullptr, TRUE, FALSE, kQuitEventName));
  const DWORD created = ::GetLastError();
  const auto held_by_another = [&] {
    if (refused != nullptr) {
      *refused =
          "Another process holds the name of the quit request; the installer cannot ask "
          "this program to quit";
    }
    return nullptr;
  };
  if (!quit.valid()) return created == ERROR_ACCESS_DENIED ? held_by_another() : nullptr;
  // An event somebody else made could be set by them at any time: it is not listened to.
  if (created == ERROR_ALREADY_EXISTS && !windows::owned_by_current_user(quit.get())) {
    return held_by_another();
  }
  // An event that outlived the instance before (an installer still holding it) may still be set:
  // that request was for that instance, not this one. An installer that still waits asks again.
  ::ResetEvent(quit.get());
  windows::Handle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop.valid()) return nullptr;
  return std::make_unique<EventQuitListener>(std::move(quit), std::move(stop), std::move(on_quit));
}

bool ask_running_program_to_quit() {
  const windows::Handle quit(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kQuitEventName));
  return quit.valid() && ::SetEvent(quit.get()) != FALSE;
}

}  // namespace platform

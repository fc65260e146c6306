// One instance per logon on Windows: a named mutex in the session's namespace. A later start
// finds the first one's main window by its title and brings it to the front itself, so the first
// instance needs no listener.

#include "platform/single_instance.h"

#include <windows.h>

#include "platform/windows/handle.h"
#include "platform/windows/main_window.h"

namespace platform {
namespace {

constexpr wchar_t kMutexName[] = L"Local\\KestrowSingleInstance";

// Holds the mutex for the life of the process: that is what keeps a later start from opening a
// second window.
class MutexLock : public InstanceLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}

 private:
  windows::Handle mutex_;
};

}  // namespace

InstanceClaim claim_single_instance(std::function<void()>) {
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) return InstanceClaim{InstanceRole::Unavailable, nullptr};
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return InstanceClaim{InstanceRole::AlreadyRuns, nullptr};
  }
  return InstanceClaim{InstanceRole::First, std::make_unique<MutexLock>(mutex)};
}

bool ask_running_instance_to_reveal() {
  const HWND window = windows::find_main_window(true);
  if (window == nullptr) return false;
  windows::reveal_main_window(window);
  return true;
}

}  // namespace platform

// One instance per logon on Windows: a named mutex in the session's namespace. A later start
// finds the first one's main window by its title and brings it to the front itself, so the first
// instance needs no listener.

#include "platform/single_instance.h"

#include <windows.h>

#include "platform/windows/handle.h"
#include "platform/windows/main_window.h"
#include "platform/windows/owner_only.h"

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
  // Only the user may open the mutex: nobody else can hold it to keep the program from starting.
  auto security = windows::OwnerOnly::make();
  HANDLE mutex = ::CreateMutexW(security ? security->attributes() : nullptr, FALSE, kMutexName);
  if (mutex == nullptr) {
    // An object of that name exists that the user may not open: not one the program made.
    return InstanceClaim{::GetLastError() == ERROR_ACCESS_DENIED ? InstanceRole::NameHeldByAnother
                                                                 : InstanceRole::Unavailable,
                         nullptr};
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // A mutex made by another user's process says nothing about an instance of this user's.
    const bool ours = windows::owned_by_current_user(mutex);
    ::CloseHandle(mutex);
    return InstanceClaim{ours ? InstanceRole::AlreadyRuns : InstanceRole::NameHeldByAnother,
                         nullptr};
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

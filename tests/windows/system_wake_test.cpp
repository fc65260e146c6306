// The resume as Windows announces it: the power broadcast PBT_APMRESUMEAUTOMATIC sent to the
// program's wake window reaches the handler; the broadcast before a sleep does not. The network's
// return (the IP helper's interface change) cannot be made to happen under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/system_wake.h"

namespace {

// The wake window of this process (other programs in the prefix may have theirs).
HWND own_wake_window() {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, L"KestrowWakeListener", nullptr)) != nullptr) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId()) return window;
  }
  return nullptr;
}

TEST(SystemWake, TheResumeBroadcastReachesTheHandlerAndTheSuspendDoesNot) {
  std::mutex mutex;
  std::vector<platform::WakeReason> heard;
  auto listener = platform::listen_for_wake([&](platform::WakeReason reason) {
    std::lock_guard lock(mutex);
    heard.push_back(reason);
  });
  ASSERT_TRUE(listener->wait_until_listening(std::chrono::seconds(30)));
  const HWND window = own_wake_window();
  ASSERT_NE(window, nullptr);
  // Sent, not posted: each returns once the listener's thread has handled it.
  ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  EXPECT_EQ(::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, std::vector<platform::WakeReason>{platform::WakeReason::Resumed});
  }
  listener.reset();  // stops and joins the listener's thread
  EXPECT_EQ(own_wake_window(), nullptr) << "the window went with its listener";
}

}  // namespace

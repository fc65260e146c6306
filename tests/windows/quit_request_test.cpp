// The request to quit as the installer makes it: the named event "Local\KestrowQuit" of the
// session, opened by name and set, which the running program listens for.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "platform/quit_request.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

// The installer's side, call for call: open the event by name with the right to set it, set it.
bool set_as_the_installer_does() {
  const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\KestrowQuit");
  if (event == nullptr) return false;
  const bool set = ::SetEvent(event) != FALSE;
  ::CloseHandle(event);
  return set;
}

TEST(QuitRequest, TheRunningProgramHearsTheInstallersRequestOnce) {
  EXPECT_FALSE(platform::ask_running_program_to_quit()) << "nothing listens yet";

  std::atomic<int> asked{0};
  auto listener = platform::listen_for_quit_request([&] { ++asked; });
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(asked.load(), 0);
  EXPECT_TRUE(set_as_the_installer_does());
  EXPECT_TRUE(eventually([&] { return asked == 1; }, kSafetyLimit));
  // Asked again while it ends: the program is already on its way out.
  EXPECT_TRUE(platform::ask_running_program_to_quit());
  listener.reset();  // stops and joins the listener's thread
  EXPECT_EQ(asked.load(), 1);
  EXPECT_FALSE(platform::ask_running_program_to_quit()) << "the event went with its listener";
}

TEST(QuitRequest, ARequestLeftSetForAnEarlierInstanceDoesNotEndTheNextOne) {
  std::atomic<int> first_asked{0};
  auto first = platform::listen_for_quit_request([&] { ++first_asked; });
  ASSERT_NE(first, nullptr);
  // Someone (an installer that is still waiting) keeps the set event open past the first
  // instance's end.
  const HANDLE kept = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"Local\\KestrowQuit");
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(::SetEvent(kept));
  EXPECT_TRUE(eventually([&] { return first_asked == 1; }, kSafetyLimit));
  first.reset();

  std::atomic<int> next_asked{0};
  auto next = platform::listen_for_quit_request([&] { ++next_asked; });
  ASSERT_NE(next, nullptr);
  // The listener waits; nothing reaches the next instance until it is asked itself.
  EXPECT_EQ(::WaitForSingleObject(kept, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(next_asked.load(), 0);
  ASSERT_TRUE(::SetEvent(kept));
  EXPECT_TRUE(eventually([&] { return next_asked == 1; }, kSafetyLimit));
  ::CloseHandle(kept);
}

}  // namespace

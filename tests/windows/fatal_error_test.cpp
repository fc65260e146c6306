// The report of a program that cannot run at all: on Windows the "Error: " line also shows in a
// message box titled "Kestrow", since a window program's standard error reaches no one. The box
// is found here as a user would see it, read, and closed with its button.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <future>
#include <string>

#include "platform/fatal_error.h"
#include "support/eventually.h"
#include "windows/message_box.h"

namespace {

using namespace std::chrono_literals;

TEST(FatalError, TheErrorShowsInAMessageBoxTitledKestrowUntilItIsClosed) {
  const std::string reason = "WGL: The driver does not appear to support OpenGL.";
  auto reported = std::async(std::launch::async, [&] { platform::report_fatal_error(reason); });

  HWND box = nullptr;
  // Found once it shows.
  ASSERT_TRUE(eventually(
      [&] {
        box = find_message_box(L"Kestrow");
        return box != nullptr && ::IsWindowVisible(box);
      },
      60s));
  const auto texts = control_texts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      L"Error: WGL: The driver does not appear to support OpenGL."),
            texts.end());
  // Still waiting for the user.
  EXPECT_EQ(reported.wait_for(0ms), std::future_status::timeout);

  press_ok(box);
  EXPECT_EQ(reported.wait_for(kSafetyLimit), std::future_status::ready);
}

}  // namespace

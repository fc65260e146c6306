// Windows' high contrast and "Make text bigger" as the watcher follows them: set here as the
// system's settings pages set them, while the watcher runs, and put back afterwards.

#include "platform/system_look.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kAccessibilityKey = L"Software\\Microsoft\\Accessibility";

bool set_high_contrast(bool on) {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  contrast.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
  // Told to every top-level window, as the settings page does.
  return ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast,
                                 SPIF_SENDCHANGE) != FALSE;
}

bool set_text_scale(DWORD percent) {
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, kAccessibilityKey, L"TextScaleFactor", REG_DWORD,
                           &percent, sizeof percent) == ERROR_SUCCESS;
}

TEST(WindowsSystemLook, ReadsTheTextSizeAtStartAndFollowsItsChanges) {
  ASSERT_TRUE(set_text_scale(125));
  std::atomic<int> changes = 0;
  const auto watcher = platform::watch_system_look([&changes] { ++changes; });
  EXPECT_FLOAT_EQ(watcher->current().text_scale, 1.25f);

  struct Step {
    DWORD percent;
    float expected;
  };
  // The settings page offers 100 % to 225 %; anything else is kept within.
  for (const Step step : {Step{150, 1.5f}, Step{400, 2.25f}, Step{100, 1}, Step{50, 1}}) {
    const int before = changes;
    ASSERT_TRUE(set_text_scale(step.percent));
    const bool changes_look = step.percent != 50;  // 50 % reads as 100 %, as before it
    if (changes_look) {
      EXPECT_TRUE(eventually([&] { return changes > before; }, 20s)) << step.percent;
    }
    EXPECT_FLOAT_EQ(watcher->current().text_scale, step.expected) << step.percent;
  }
  ASSERT_TRUE(set_text_scale(100));
}

TEST(WindowsSystemLook, FollowsHighContrastTurnedOnAndOff) {
  if (!set_high_contrast(false)) {
    GTEST_SKIP() << "this system keeps no high-contrast setting of its own (Wine refuses "
                    "SPI_SETHIGHCONTRAST): only Windows itself shows this";
  }
  std::atomic<int> changes = 0;
  const auto watcher = platform::watch_system_look([&changes] { ++changes; });
  EXPECT_FALSE(watcher->current().high_contrast);
  for (const bool on : {true, false}) {
    const int before = changes;
    ASSERT_TRUE(set_high_contrast(on));
    EXPECT_TRUE(eventually([&] { return watcher->current().high_contrast == on; }, 20s)) << on;
    EXPECT_GT(changes, before) << on;
  }
}

}  // namespace

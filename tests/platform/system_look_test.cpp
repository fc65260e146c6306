// The system's look as GNOME's settings give it, through GSettings' in-memory backend: read at
// start, followed while the settings change, and the text size kept within what systems offer.

#include "platform/system_look.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

TEST(SystemLook, TheTextScaleStaysWithinWhatSystemsOffer) {
  struct Case {
    double factor;
    float expected;
  };
  const Case cases[] = {{1.0, 1}, {1.5, 1.5f}, {2.25, 2.25f}, {3.0, 2.25f},
                        {0.8, 1}, {0, 1},      {-2, 1},       {std::nan(""), 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(platform::clamped_text_scale(c.factor), c.expected) << c.factor;
}

// GSettings keeps its backend for the whole process, chosen on first use: every test here that
// touches GSettings runs against the in-memory one.
class GnomeLook : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    a11y_ = g_settings_new("org.gnome.desktop.a11y.interface");
    interface_ = g_settings_new("org.gnome.desktop.interface");
    g_settings_reset(a11y_, "high-contrast");
    g_settings_reset(interface_, "text-scaling-factor");
    g_settings_sync();
  }
  void TearDown() override {
    g_object_unref(a11y_);
    g_object_unref(interface_);
  }

  GSettings* a11y_ = nullptr;
  GSettings* interface_ = nullptr;
};

TEST_F(GnomeLook, ReadsTheSettingsAtStartAndFollowsTheirChanges) {
  g_settings_set_boolean(a11y_, "high-contrast", TRUE);
  std::atomic<int> changes = 0;
  const auto watcher = platform::watch_system_look([&changes] { ++changes; });
  EXPECT_EQ(watcher->current(), (platform::SystemLook{true, 1}));

  struct Step {
    const char* what;
    bool high_contrast;
    double text_scaling;
    platform::SystemLook expected;
  };
  const Step steps[] = {
      {"text at 150 %", true, 1.5, {true, 1.5f}},
      {"high contrast off", false, 1.5, {false, 1.5f}},
      {"text larger than any system offers", false, 3.0, {false, 2.25f}},
      {"both back", false, 1.0, {false, 1}},
  };
  for (const Step& step : steps) {
    const int before = changes;
    g_settings_set_boolean(a11y_, "high-contrast", step.high_contrast);
    g_settings_set_double(interface_, "text-scaling-factor", step.text_scaling);
    EXPECT_TRUE(eventually([&] { return watcher->current() == step.expected; }, 10s)) << step.what;
    EXPECT_GT(changes, before) << step.what << ": the change was told";
  }
}

TEST_F(GnomeLook, StopsAtOnceWhateverItWasDoing) {
  // Destroyed before its first reading has been asked for, and right after one.
  { const auto watcher = platform::watch_system_look({}); }
  const auto watcher = platform::watch_system_look({});
  EXPECT_EQ(watcher->current(), platform::SystemLook{});
}

}  // namespace

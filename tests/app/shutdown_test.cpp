// The way out of the program, at the level of the App that owns everything: what was handed over
// is finished, the tray icon and a folder dialog go, and nothing holds the exit for long.

#include "app/shutdown.h"

#include <gtest/gtest.h>

#include <future>

#include "app/ui_harness.h"
#include "support/fake_tray.h"
#include "support/temp_dir.h"
#include "support/test_bus.h"

namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// A folder dialog that waits for a user who never comes, until it is abandoned.
struct DialogLeftOpen {
  std::shared_ptr<std::promise<void>> shown = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);

  std::function<std::optional<path>(platform::FolderPickerAbandon&)> picker() {
    return [shown = shown, abandoned = abandoned](platform::FolderPickerAbandon& abandon) {
      auto gone = std::make_shared<std::promise<void>>();
      auto ended = gone->get_future();
      abandon.dialog_shows([gone] { gone->set_value(); });
      shown->set_value();
      if (ended.wait_for(kSafetyLimit) == std::future_status::ready) *abandoned = true;
      abandon.dialog_ended();
      return std::optional<path>();
    };
  }
};

// A signed-in program with its settings window open and a tray icon.
struct Program {
  TempHome home;
  UiHarness h;
  std::shared_ptr<std::atomic<bool>> tray_gone = std::make_shared<std::atomic<bool>>(false);

  Program() {
    h.app().tray = std::make_unique<FakeTray>(/*in_tray=*/true, tray_gone);
    h.locked_state().account = nlohmann::json{{"username", "mara"}};
    h.app().settings_open = true;
    h.settle();
  }
};

TEST(Shutdown, FinishesWhatWasHandedOverTakesTheTrayDownAndAbandonsAnOpenFolderDialog) {
  Program p;
  DialogLeftOpen dialog;
  p.h.app().services.pick_folder = dialog.picker();
  ASSERT_TRUE(p.h.click("Add a folder…"));
  auto shown = dialog.shown->get_future();
  ASSERT_EQ(shown.wait_for(kSafetyLimit), std::future_status::ready);
  // The last change before the quit: handed to the writer in the frame of the click.
  ASSERT_TRUE(p.h.click("Contribute anonymous stats"));
  ASSERT_TRUE(p.h.app().state->lock()->config.contribute_anonymous);

  ManualClock clock;  // never moved: the dialog and the writer finish without time passing
  // (the state lock is free again here)
  EXPECT_TRUE(shut_down(p.h.app(), clock.source(), clock.queue_wait<Finished>()));
  EXPECT_TRUE(*p.tray_gone);
  EXPECT_FALSE(p.h.app().tray);
  EXPECT_TRUE(*dialog.abandoned);
  EXPECT_TRUE(Config::load().contribute_anonymous);
  EXPECT_FALSE(p.h.app().errands.busy());
}

TEST(Shutdown, GivesUpOnWhatWouldNotFinishOnceTwoSecondsHavePassedOnItsClock) {
  Program p;
  // An errand that hangs (a credential store that never answers, say).
  auto release = std::make_shared<std::promise<void>>();
  auto started = std::make_shared<std::promise<void>>();
  p.h.app().errands.run([release_future = release->get_future().share(), started] {
    started->set_value();
    release_future.wait();
  });
  ASSERT_EQ(started->get_future().wait_for(kSafetyLimit), std::future_status::ready);

  ManualClock clock;
  auto orderly = std::async(std::launch::async, [&] {
    return shut_down(p.h.app(), clock.source(), clock.queue_wait<Finished>());
  });
  // The tray went first; the errands get the whole limit on the clock, and no more.
  ASSERT_TRUE(clock.wait_for_waits(1));
  EXPECT_TRUE(p.tray_gone->load());
  EXPECT_EQ(clock.last_wait(), kShutdownLimit);
  clock.advance(kShutdownLimit);
  ASSERT_EQ(orderly.wait_for(kSafetyLimit), std::future_status::ready);
  EXPECT_FALSE(orderly.get());
  // The hung errand was left to itself: the App can go without waiting for it.
  release->set_value();
}

}  // namespace

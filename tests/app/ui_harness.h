#pragma once
// Runs real frames of the real frame update in a toolkit context without a renderer, reads what
// each frame drew through the probe, and clicks or types by text.

#include <functional>
#include <memory>
#include <string_view>

#include <imgui.h>

#include "app/app.h"
#include "app/frame_update.h"
#include "app/keyboard.h"
#include "app/ui_session.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

class UiHarness {
 public:
  // With `real_fonts` the system's faces are loaded as the program loads them; without, the
  // toolkit's small built-in font stands in (much faster to build).
  explicit UiHarness(bool real_fonts = false);
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // One frame of the frame update.
  FrameOutcome frame(FrameInput input = {});
  // One frame that draws `draw` inside a plain window named "test".
  void draw(const std::function<void()>& draw);
  // What later frames of `draw`-driven tests draw; clicks and keys then go to it.
  void set_content(std::function<void()> content) { content_ = std::move(content); }
  // Frames until the layout has settled (panels that size themselves need two).
  void settle() {
    frame();
    frame();
  }

  const Probe& probe() const { return probe_; }
  // Clicks the centre of the item with this text in the last frame, the first or the one with
  // this index among them (in drawing order); false when there is none.
  bool click(std::string_view text, std::size_t index = 0);
  // Clicks the item with this text in the same row as the item with `row_text` (the file name of
  // a table row, say), first moving the pointer over the row so that its buttons show; false
  // when either is missing.
  bool click_in_row(std::string_view text, std::string_view row_text);
  // Clicks the centre of an item of the last frame.
  void click_item(const DrawnItem& item);
  // Moves the pointer to a point and runs a frame.
  void hover(ImVec2 point);
  // Clicks a point (over three frames: hover, press, release).
  void click_at(ImVec2 point);
  // Presses and releases a key (Shift held with `shift`), then runs a frame that shows the result.
  void press(NavKey key, bool shift = false);
  // Clicks the text field with this id and types the text into it; false when none was drawn.
  bool type_into(std::string_view field, std::string_view text);

  // Lets what the screens handed off finish (the errands: the folder picker, the startup entry,
  // the credential store; and the writing of config.json), then runs a frame that shows it.
  void finish_errands();

  AppState& locked_state();  // for arranging a test: valid until the next frame
  App& app() { return app_; }
  UiSession& session() { return session_; }
  RecordingUi& ui() { return *ui_; }
  Receiver<Job>& jobs() { return jobs_; }
  Receiver<WakeUp>& wake() { return wake_; }
  int wake_ups();  // takes every queued wake-up and counts them
  // The clock the screens read (the UI's services take their time from it).
  ManualClock& clock() { return clock_; }
  // The device sign-in jobs the screens asked to start, in order; none of them runs unless a test
  // runs it (the real one would talk to the real service).
  std::vector<SignInJob>& sign_in_jobs() { return sign_in_jobs_; }

 private:
  void begin_frame();
  ImGuiContext* context_ = nullptr;
  UiSession session_;
  Probe probe_;
  std::shared_ptr<RecordingUi> ui_;
  App app_;
  Receiver<Job> jobs_;
  Receiver<WakeUp> wake_;
  std::optional<SharedState::Lock> arranging_;
  std::function<void()> content_;  // drawn instead of the frame update when set
  ManualClock clock_;
  std::vector<SignInJob> sign_in_jobs_;
};

// A program signed in as "mara" in a temporary home, whose scan has found the games folder
// "/games"; what else it holds is each test's own.
struct SignedInHarness {
  SignedInHarness();

  TempHome home;
  UiHarness h;
};

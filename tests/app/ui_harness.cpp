/*
 * Runs the program's real frame update in a toolkit context that is never rendered, for tests. The
 * constructor builds the context, fonts and style, and an App whose queues end in receivers the
 * harness keeps; time, sign-in and folder picking are stubbed. Each frame clears the probe first,
 * so the probe and any DrawnItem pointer taken from it describe only the last frame. Helpers that
 * run frames invalidate those pointers, and locked_state's lock lasts until the next frame begins.
 */
#include "app/ui_harness.h"

#include <gtest/gtest.h>

#include "app/style.h"
#include "platform/fonts.h"

namespace {
constexpr int kFirstKey = 256;  // where the harness maps the toolkit's named keys
}

UiHarness::UiHarness(bool real_fonts) : ui_(std::make_shared<RecordingUi>()) {
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No ini or log file is read or written, so one test's window layout cannot leak into the next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(980, 640);
  for (int key = 0; key < ImGuiKey_COUNT; ++key)
    io.KeyMap[key] = kFirstKey + key;
  install_session(session_);
  session_.probe = &probe_;
  session_.ui = ui_.get();
  if (real_fonts) session_.fonts.load_files(platform::find_font_files(kProgramSymbols));
  // The atlas is built before the first frame, since NewFrame needs a built font atlas.
  session_.fonts.build(*io.Fonts);
  apply_style(ImGui::GetStyle());

  AppState initial;
  initial.config = default_config();
  app_.state = std::make_shared<SharedState>(std::move(initial));
  // The harness keeps the receiving ends, so tests can read the jobs and wake-ups that the screens
  // send.
  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake, wake_in] = make_queue<WakeUp>();
  app_.jobs = std::move(jobs);
  app_.wake_scan = std::move(wake);
  jobs_ = std::move(jobs_in);
  wake_ = std::move(wake_in);
  app_.ui = ui_;
  app_.services.time = clock_.source();
  // Records the job instead of starting it; a test runs the recorded jobs itself.
  app_.services.start_sign_in = [this](BackgroundJobs&, SignInJob job) {
    sign_in_jobs_.push_back(std::move(job));
  };
  // No test shows the desktop's dialog: a test that presses the folder button says what is picked.
  app_.services.pick_folder = [](platform::FolderPickerAbandon&) {
    return std::optional<std::filesystem::path>();
  };
  // Any non-null handle serves: nothing is rendered.
  app_.logo = Texture{reinterpret_cast<ImTextureID>(1), 64, 64, "logo"};
  app_.wordmark = Texture{reinterpret_cast<ImTextureID>(2), 141, 48, "wordmark"};
}

UiHarness::~UiHarness() {
  // Releases any lock a test still holds from locked_state before the context is destroyed.
  arranging_.reset();
  ImGui::DestroyContext(context_);
}

void UiHarness::finish_errands() {
  arranging_.reset();  // the errands publish under the lock
  app_.errands.wait_until_idle();
  app_.config_writer.flush();
  // The frame runs last, so the probe shows what the errands published.
  frame();
}

AppState& UiHarness::locked_state() {
  // The lock is taken once and kept: later calls reuse it until begin_frame releases it.
  if (!arranging_) arranging_.emplace(app_.state->lock());
  return **arranging_;
}

void UiHarness::begin_frame() {
  // This release is why the reference from locked_state is valid only until the next frame.
  arranging_.reset();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60;
  // Glyphs requested during the last frame join the atlas here, between frames.
  if (session_.fonts.needs_rebuild()) session_.fonts.build(*io.Fonts);
  probe_.clear();
  ImGui::NewFrame();
}

FrameOutcome UiHarness::frame(FrameInput input) {
  // With content set, the input is ignored and an empty outcome is returned.
  if (content_) {
    draw(content_);
    return {};
  }
  begin_frame();
  const FrameOutcome outcome = frame_update(app_, input);
  // Render ends the frame, so the next NewFrame can begin.
  ImGui::Render();
  return outcome;
}

void UiHarness::draw(const std::function<void()>& draw) {
  begin_frame();
  // A fixed 600 by 400 window at the origin; widget tests measure against its edges.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 400));
  keyboard::begin_frame(session_.keyboard);
  ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
  draw();
  ImGui::End();
  ImGui::Render();
}

// The first frame lets the item register as hovered, the second presses, and the release in the
// third completes a button's click.
void UiHarness::click_at(ImVec2 point) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = point;
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
}

namespace {
ImVec2 centre_of(const DrawnItem& item) {
  return ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
}
}  // namespace

void UiHarness::click_item(const DrawnItem& item) {
  click_at(centre_of(item));
}

bool UiHarness::click(std::string_view text, std::size_t index) {
  const auto items = probe_.find_all(text);
  // An index out of range, including when nothing matches, returns false without running a frame.
  if (index >= items.size()) return false;
  click_item(*items[index]);
  return true;
}

void UiHarness::hover(ImVec2 point) {
  ImGui::GetIO().MousePos = point;
  frame();
}

bool UiHarness::click_in_row(std::string_view text, std::string_view row_text) {
  const DrawnItem* anchor = probe_.find(row_text);
  if (anchor == nullptr) return false;
  hover(centre_of(*anchor));
  // hover ran a frame and cleared the probe, so the anchor is looked up again in the new frame.
  anchor = probe_.find(row_text);
  if (anchor == nullptr) return false;
  const DrawnItem* item = probe_.find_in_row(text, *anchor);
  if (item == nullptr) return false;
  click_item(*item);
  return true;
}

void UiHarness::press(NavKey key, bool shift) {
  // As the window system reports it: the press and its release may both come before a frame.
  session_.keyboard.pending.push_back(KeyPress{key, shift});
  frame();
  frame();
}

int UiHarness::wake_ups() {
  int count = 0;
  // Drains the receiver, so a later call counts only new wake-ups.
  while (wake_.try_receive())
    ++count;
  return count;
}

bool UiHarness::type_into(std::string_view field, std::string_view text) {
  if (!click(field)) return false;
  // Copied into a std::string because a string_view need not end in a null.
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  frame();
  frame();
  return true;
}

SignedInHarness::SignedInHarness() {
  AppState& state = h.locked_state();
  state.account = nlohmann::json{{"username", "mara"}};
  state.folders = {"/games"};
}

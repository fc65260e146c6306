// One frame of the home screen, headless (a toolkit context without a renderer): the CPU side of
// drawing 10,000 saves in 2,000 careers with 20 of them expanded, at the top of the list and
// scrolled to its end, beside the same frame with the careers panel empty. Budget: under 2 ms,
// and the end no dearer than the top.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "app/frame_update.h"
#include "app/style.h"
#include "app/ui_session.h"
#include "platform/fonts.h"
#include "state/careers.h"

namespace {

using nlohmann::json;

constexpr int kCareers = 2000;
constexpr int kSavesPerCareer = 5;
constexpr int kExpanded = 20;

CareerKey key_of(int career) {
  return CareerKey{static_cast<std::uint64_t>(1000 + career),
                   "2024-11-0" + std::to_string(career % 9 + 1) + "T18:22:05Z",
                   static_cast<std::uint64_t>(2400 + career % 3)};
}

// The saves and cache of a long-running player, as the careers benchmark lays them out.
void add_careers(AppState& state) {
  const std::filesystem::path games =
      "/home/player/Documents/Sports Interactive/Football Manager 26/games";
  std::uint64_t mtime = 1'750'000'000;
  for (int c = 0; c < kCareers; ++c) {
    for (int copy = 0; copy < kSavesPerCareer; ++copy) {
      const std::string name =
          "Career " + std::to_string(c) + (copy == 0 ? "" : " backup " + std::to_string(copy));
      SaveFile save{games / (name + ".fm"), name, 250'000'000u + static_cast<unsigned>(c),
                    mtime -= 7};
      const CareerKey key = key_of(c);
      const json summary{{"save_id", key.save_id},
                         {"date_created", key.date_created},
                         {"created_on_build", key.created_on_build},
                         {"ingame_date", "2031-0" + std::to_string(copy + 1) + "-14"},
                         {"game_time_seconds", 360000 + copy},
                         {"humans", {{{"club", "Olympique Lyonnais"}, {"name", "A. Manager"}}}},
                         {"club_colors", {{"primary", "#1a3c8f"}, {"secondary", "#ffffff"}}},
                         {"version", "26.1.2+7741"}};
      FileEntry& entry = state.cache.entry(cache_key(save.path));
      entry.size = save.size;
      entry.mtime = (c % 7 == 0) ? save.mtime - 60 : save.mtime;
      entry.summary = summary;
      if (c % 3 == 0) entry.synced_mtime = save.mtime;
      if (c % 3 == 1) entry.synced_mtime = save.mtime - 100;
      if (c % 11 == 0) entry.error = "Server error (HTTP 500)";
      if (c % 10 == 0) {
        if (auto checkpoint = checkpoint_of(summary)) state.checkpoints.insert(*checkpoint);
      }
      if (c % 500 == 0 && copy == 0) state.sync_pending.insert(save.path);
      state.saves.push_back(std::move(save));
    }
  }
  state.cache = *decode_cache(encode_cache(state.cache));
}

// A toolkit context with the program's fonts and style, and the App the frame update works on.
class HeadlessHome {
 public:
  explicit HeadlessHome(bool careers) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(980, 640);
    io.DeltaTime = 1.0f / 60;
    install_session(session_);
    session_.fonts.load_files(platform::find_font_files(kProgramSymbols));
    session_.fonts.build(*io.Fonts);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    apply_style(ImGui::GetStyle());

    AppState state;
    state.config = default_config();
    state.config.consent_shown = true;
    state.account = json{{"username", "player"}, {"profile_url", "https://example.test/u/player"}};
    state.folders = {"/home/player/Documents/Sports Interactive/Football Manager 26/games"};
    state.sync_message = "Last synced: Career 12";
    if (careers) add_careers(state);
    app_.state = std::make_shared<SharedState>(std::move(state));
    auto [jobs, jobs_in] = make_queue<Job>();
    auto [wake, wake_in] = make_queue<WakeUp>();
    app_.jobs = std::move(jobs);
    app_.wake_scan = std::move(wake);
    jobs_in_ = std::move(jobs_in);
    wake_in_ = std::move(wake_in);
    app_.logo = Texture{reinterpret_cast<ImTextureID>(1), 64, 64, "logo"};
    app_.wordmark = Texture{reinterpret_cast<ImTextureID>(2), 141, 48, "wordmark"};
    // Spread over the list, so that the end lies further down than the top.
    for (int i = 0; i < kExpanded; ++i)
      app_.expanded_careers.insert(key_of(i * (kCareers / kExpanded)));
    // Two frames for the panels to size themselves, and the glyphs of every text in the atlas.
    for (int i = 0; i < 3; ++i)
      frame();
  }
  ~HeadlessHome() { ImGui::DestroyContext(context_); }

  void frame() {
    ImGui::SetCurrentContext(context_);
    if (session_.fonts.needs_rebuild()) session_.fonts.build(*ImGui::GetIO().Fonts);
    ImGui::NewFrame();
    frame_update(app_, FrameInput{});
    ImGui::Render();
    while (jobs_in_.try_receive()) {
    }
  }

  // Scrolls the careers list to its end (from the next frame on).
  void scroll_to_end() {
    for (ImGuiWindow* window : GImGui->Windows) {
      if (std::strstr(window->Name, "/rows_") != nullptr) {
        ImGui::SetScrollY(window, window->ScrollMax.y);
        last_scroll_ = window->ScrollMax.y;
      }
    }
  }
  float scrolled() const { return last_scroll_; }
  int vertices() const { return ImGui::GetDrawData()->TotalVtxCount; }

 private:
  ImGuiContext* context_ = nullptr;
  UiSession session_;
  App app_;
  Receiver<Job> jobs_in_;
  Receiver<WakeUp> wake_in_;
  float last_scroll_ = 0;
};

void report(benchmark::State& bench, const HeadlessHome& home) {
  bench.counters["vertices"] = home.vertices();
  bench.counters["scroll_y"] = home.scrolled();
}

void BM_HomeFrameTop(benchmark::State& bench) {
  HeadlessHome home(true);
  for (auto _ : bench)
    home.frame();
  report(bench, home);
}
BENCHMARK(BM_HomeFrameTop)->Unit(benchmark::kMillisecond);

void BM_HomeFrameScrolledToEnd(benchmark::State& bench) {
  HeadlessHome home(true);
  home.scroll_to_end();
  home.frame();
  for (auto _ : bench) {
    home.scroll_to_end();
    home.frame();
  }
  report(bench, home);
}
BENCHMARK(BM_HomeFrameScrolledToEnd)->Unit(benchmark::kMillisecond);

// The career logic alone over the same state, which the frame above includes: what is left of the
// frame is the drawing.
void BM_CareerLogicOfTheFrame(benchmark::State& bench) {
  AppState state;
  add_careers(state);
  const CareerInputs in = career_inputs(state);
  for (auto _ : bench)
    benchmark::DoNotOptimize(careers_with_status(in));
}
BENCHMARK(BM_CareerLogicOfTheFrame)->Unit(benchmark::kMillisecond);

// The same frame with nothing in the careers panel: what the table itself costs is the
// difference.
void BM_HomeFrameEmptyPanel(benchmark::State& bench) {
  HeadlessHome home(false);
  for (auto _ : bench)
    home.frame();
  report(bench, home);
}
BENCHMARK(BM_HomeFrameEmptyPanel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

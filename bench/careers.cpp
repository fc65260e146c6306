// The career logic as the home screen recomputes it every frame: careers, the status of every
// save and the careers to sync, over 10,000 saves in 2,000 careers. Budget: under 2 ms together.

#include <benchmark/benchmark.h>

#include "state/careers.h"

namespace {

using nlohmann::json;

constexpr int kCareers = 2000;
constexpr int kSavesPerCareer = 5;

AppState make_state() {
  AppState state;
  const std::filesystem::path games =
      "/home/player/Documents/Sports Interactive/Football Manager 26/games";
  std::uint64_t mtime = 1'750'000'000;
  for (int c = 0; c < kCareers; ++c) {
    for (int copy = 0; copy < kSavesPerCareer; ++copy) {
      const std::string name =
          "Career " + std::to_string(c) + (copy == 0 ? "" : " backup " + std::to_string(copy));
      SaveFile save{games / (name + ".fm"), name, 250'000'000u + static_cast<unsigned>(c),
                    mtime -= 7};
      const json summary = json::parse(json{
          {"save_id", 1000 + c},
          {"date_created", "2024-11-0" + std::to_string(c % 9 + 1) + "T18:22:05Z"},
          {"created_on_build", 2400 + c % 3},
          {"ingame_date", "2031-0" + std::to_string(copy + 1) + "-14"},
          {"game_time_seconds", 360000 + copy},
          {"humans", {{{"club", "Olympique Lyonnais"}, {"name", "A. Manager"}}}},
          {"club_colors", {{"primary", "#1a3c8f"}, {"secondary", "#ffffff"}}},
          {"version", "26.1.2"},
          {"trophies",
           {"Ligue 1", "Coupe de France"}}}.dump());
      FileEntry& entry = state.cache.entry(cache_key(save.path));
      // A mix of the cases a real cache holds: most summaries current, some stale; some
      // careers synced, some changed since, some never; every tenth known to the service.
      entry.size = save.size;
      entry.mtime = (c % 7 == 0) ? save.mtime - 60 : save.mtime;
      entry.summary = summary;
      if (c % 3 == 0) entry.synced_mtime = save.mtime;
      if (c % 3 == 1) entry.synced_mtime = save.mtime - 100;
      if (c % 10 == 0) {
        if (auto checkpoint = checkpoint_of(summary)) state.checkpoints.insert(*checkpoint);
      }
      if (c % 500 == 0 && copy == 0) state.sync_pending.insert(save.path);
      state.saves.push_back(std::move(save));
    }
  }
  // A few saves without a summary yet.
  for (int i = 0; i < 20; ++i)
    state.cache.files.erase(cache_key(state.saves[i * 97].path));
  // Laid out in memory as the program has it: read from cache.json at start-up.
  state.cache = *decode_cache(encode_cache(state.cache));
  return state;
}

const AppState& fixture() {
  static const AppState state = make_state();
  return state;
}

// What a frame of the home screen does: all three at once.
void BM_CareersWithStatus(benchmark::State& bench) {
  const CareerInputs in = career_inputs(fixture());
  for (auto _ : bench)
    benchmark::DoNotOptimize(careers_with_status(in));
  const auto once = careers_with_status(in);
  bench.counters["saves"] = static_cast<double>(in.saves.size());
  bench.counters["careers"] = static_cast<double>(once.careers.size());
  bench.counters["to_sync"] = static_cast<double>(once.to_sync.size());
}
BENCHMARK(BM_CareersWithStatus)->Unit(benchmark::kMillisecond);

// The three asked one by one.
void BM_SeparateCalls(benchmark::State& bench) {
  const CareerInputs in = career_inputs(fixture());
  for (auto _ : bench) {
    auto list = careers(in);
    int needing = 0;
    for (const SaveFile& save : in.saves) {
      const auto status = sync_status(in, save);
      needing += status == SyncStatus::NotSynced || status == SyncStatus::Changed;
    }
    auto to_sync = careers_to_sync(in);
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(needing);
    benchmark::DoNotOptimize(to_sync);
  }
}
BENCHMARK(BM_SeparateCalls)->Unit(benchmark::kMillisecond);

void BM_Careers(benchmark::State& bench) {
  const CareerInputs in = career_inputs(fixture());
  for (auto _ : bench)
    benchmark::DoNotOptimize(careers(in));
}
BENCHMARK(BM_Careers)->Unit(benchmark::kMillisecond);

void BM_SyncStatusOfEverySave(benchmark::State& bench) {
  const CareerInputs in = career_inputs(fixture());
  for (auto _ : bench) {
    for (const SaveFile& save : in.saves)
      benchmark::DoNotOptimize(sync_status(in, save));
  }
}
BENCHMARK(BM_SyncStatusOfEverySave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

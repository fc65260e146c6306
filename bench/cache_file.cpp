// Saving and loading a cache.json of 5,000 entries with realistic summaries (budget: 20 ms each).
#include <benchmark/benchmark.h>

#include "config/cache.h"
#include "config/data_dir.h"
#include "support/temp_dir.h"

namespace {

// Builds 5,000 entries whose paths differ only by their index, each with a summary of the same
// shape, so the file size grows with the entry count and not with any single large value.
Cache sample_cache() {
  Cache cache;
  for (int i = 0; i < 5000; ++i) {
    FileEntry& e = cache.entry(
        "/home/player/Documents/Sports Interactive/Football Manager 26/games/"
        "Career " +
        std::to_string(i) + ".fm");
    // Size and mtime are offset by the index, so no two entries carry the same numbers; entry 7,
    // for example, gets size 40,000,007 and mtime 1,760,000,007.
    e.size = 40'000'000 + static_cast<std::uint64_t>(i);
    e.mtime = 1'760'000'000 + static_cast<std::uint64_t>(i);
    e.summary = nlohmann::json{
        {"save_id", 1000 + i / 3},
        {"date_created", "2025-11-0" + std::to_string(i % 9) + "T10:00:00Z"},
        {"created_on_build", 2600123},
        {"ingame_date", "2031-05-14"},
        {"game_time_seconds", 360000 + i},
        {"humans", {{{"club", "Club Atlético " + std::to_string(i)}, {"name", "Manager"}}}},
        {"club_colors", {{"primary", "#1a2b3c"}, {"secondary", "#ffffff"}}},
        {"version", "26.1.0"}};
    // Only even indices are marked synced, so half the entries carry a synced_mtime and half leave
    // it unset; entry 4 has one and entry 5 does not.
    if (i % 2 == 0) e.synced_mtime = e.mtime;
  }
  return cache;
}

// Members initialize in declaration order, so the temporary home exists before the sample cache is
// built.
struct Fixture {
  TempHome home;
  Cache cache = sample_cache();
};

Fixture& fixture() {
  // A function-local static is built on the first call and shared by every benchmark in the
  // process, so the 5,000 entries are built once.
  static Fixture f;
  return f;
}

void BM_CacheSave(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    Cache::save(f.cache);
  // Read after the loop, this reports the size of the file the last save left behind.
  state.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(data_dir() / "cache.json"));
}
BENCHMARK(BM_CacheSave)->Unit(benchmark::kMillisecond);

// The two steps of a save apart: encoding (done under the state lock) and the durable write.
void BM_CacheEncode(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(encode_cache(f.cache).size());
}
BENCHMARK(BM_CacheEncode)->Unit(benchmark::kMillisecond);

void BM_CacheWrite(benchmark::State& state) {
  auto& f = fixture();
  // Encoding happens once, outside the loop, so only the write is timed.
  const std::string bytes = encode_cache(f.cache);
  for (auto _ : state)
    write_cache_file(bytes);
}
BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond);

void BM_CacheLoad(benchmark::State& state) {
  auto& f = fixture();
  // The save before the loop puts a cache.json in place for every load to read.
  Cache::save(f.cache);
  for (auto _ : state) {
    Cache loaded = Cache::load();
    // Checking the count makes a load that returns fewer entries an error rather than a fast time.
    if (loaded.files.size() != 5000) state.SkipWithError("cache did not load");
    benchmark::DoNotOptimize(loaded.files.size());
  }
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

// Loading without the read of the file: the parse and the records.
void BM_CacheDecode(benchmark::State& state) {
  auto& f = fixture();
  const std::string bytes = encode_cache(f.cache);
  for (auto _ : state) {
    auto decoded = decode_cache(bytes);
    // Fails the run when decoding yields nothing or loses entries.
    if (!decoded || decoded->files.size() != 5000) state.SkipWithError("cache did not decode");
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_CacheDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

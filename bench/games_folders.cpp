// Games folder discovery, which every scan pass runs twice: a home without Steam beside one with
// two Steam libraries of 200 game prefixes each (3 of them holding a games folder).
#include <benchmark/benchmark.h>

#include "config/games_folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each prefix gets a numbered folder under compatdata, starting at 100000. Only the first
// `with_games` prefixes get a games folder, so discovery must walk every prefix and find most of
// them without one; add_prefixes(lib, 200, 2) gives 200 prefixes and 2 games folders.
void add_prefixes(const fs::path& library, int count, int with_games) {
  for (int i = 0; i < count; ++i) {
    const fs::path documents = library / "steamapps" / "compatdata" / std::to_string(100000 + i) /
                               "pfx" / "drive_c" / "users" / "steamuser" / "Documents";
    fs::create_directories(documents);
    if (i < with_games) {
      fs::create_directories(documents / "Sports Interactive" / "Football Manager 26" / "games");
    }
  }
}

void BM_DiscoverWithoutSteam(benchmark::State& state) {
  TempHome home;
  // This home has one games folder under its own Documents and no Steam directory.
  fs::create_directories(home.documents() / "Sports Interactive" / "Football Manager 26" / "games");
  for (auto _ : state)
    benchmark::DoNotOptimize(discover_games_folders());
}
BENCHMARK(BM_DiscoverWithoutSteam)->Unit(benchmark::kMicrosecond);

void BM_DiscoverWithTwoSteamLibraries(benchmark::State& state) {
  TempHome home;
  TempDir second;
  const fs::path steam = home.home() / ".local" / "share" / "Steam";
  // The library in the home's Steam folder holds 2 games folders and the second library holds 1,
  // which makes the 3 that the check below expects.
  add_prefixes(steam, 200, 2);
  add_prefixes(second.path(), 200, 1);
  // The library file names both paths, because the second library lies outside the home.
  write_file(steam / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() +
                 "\" } \"1\" { \"path\" \"" + second.path().string() + "\" } }");
  std::size_t found = 0;
  for (auto _ : state) {
    found = discover_games_folders().size();
    benchmark::DoNotOptimize(found);
  }
  // Only the count from the last iteration is checked.
  if (found != 3) state.SkipWithError("expected three games folders");
}
BENCHMARK(BM_DiscoverWithTwoSteamLibraries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

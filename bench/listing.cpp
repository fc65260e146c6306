// Listing 10,000 saves in 6 folders, beside a bare readdir + fstatat loop over the same folders.
// The listing should stay within 1.3 times the bare loop. Each is measured 12 times and the
// medians compared; on a shared machine add --benchmark_enable_random_interleaving=true, so that
// a busy moment falls on both alike.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "config/save_listing.h"
#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace {

struct Fixture {
  TempDir dir;
  std::vector<std::filesystem::path> folders;
  Fixture() {
    for (int f = 0; f < 6; ++f)
      folders.push_back(dir / ("games" + std::to_string(f)));
    for (int i = 0; i < 10000; ++i) {
      write_file(folders[static_cast<std::size_t>(i % 6)] / ("Career " + std::to_string(i) + ".fm"),
                 "", 1700000000 + static_cast<std::uint64_t>(i % 977));
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ListSaves(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto saves = list_saves(f.folders);
    benchmark::DoNotOptimize(saves.data());
    if (saves.size() != 10000) state.SkipWithError("wrong count");
  }
}
BENCHMARK(BM_ListSaves)->Unit(benchmark::kMillisecond)->Repetitions(12)->ReportAggregatesOnly();

void BM_BareReaddirFstatat(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::size_t count = 0;
    for (const auto& folder : f.folders) {
      DIR* dir = ::opendir(folder.c_str());
      while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) count += st.st_size == 0;
      }
      ::closedir(dir);
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_BareReaddirFstatat)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(12)
    ->ReportAggregatesOnly();

// The platform's folder listing alone, without making saves: what the listing adds on top of the
// bare loop is the rest.
void BM_ListFolderOnly(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& folder : f.folders)
      n += platform::list_folder(folder).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ListFolderOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(12)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();

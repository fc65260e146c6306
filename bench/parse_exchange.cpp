// The parse exchange of one large save against the stand-in service on loopback, in summary
// mode and in full mode. Run through bench/parse_exchange.sh, which starts the service, writes
// the save and uploads the same file whole with curl for comparison.
//
// Counters per exchange: the bytes read from the save (the process's read count), the bytes
// the service received and the tail and chunk bytes among them (from the service's log), and
// the peak of the program's own heap during the exchange above its level before it, and how far
// the process's peak resident memory rose (small after the first run, as freed memory is reused).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "api/parse_exchange.h"

// Heap accounting: every allocation through operator new carries its size in front of it.
namespace heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
constexpr std::size_t header = alignof(std::max_align_t);

void* take(std::size_t n) {
  auto* p = static_cast<char*>(std::malloc(n + header));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  const std::int64_t now = live += static_cast<std::int64_t>(n);
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p + header;
}
void give(void* q) noexcept {
  if (q == nullptr) return;
  char* p = static_cast<char*>(q) - header;
  live -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(p));
  std::free(p);
}
}  // namespace heap

void* operator new(std::size_t n) {
  return heap::take(n);
}
void* operator new[](std::size_t n) {
  return heap::take(n);
}
void operator delete(void* p) noexcept {
  heap::give(p);
}
void operator delete[](void* p) noexcept {
  heap::give(p);
}
void operator delete(void* p, std::size_t) noexcept {
  heap::give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  heap::give(p);
}

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// A figure from a "Name: value" file under /proc/self.
std::uint64_t proc_value(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1));
  }
  return 0;
}

// Lets the peak resident size start again from the current one.
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct LogTotals {
  std::uint64_t requests = 0, received = 0, tail = 0, chunk_bytes = 0;
};

// Sums the service's log lines for parse requests written since the last call.
LogTotals read_new_log_lines(std::ifstream& log) {
  LogTotals totals;
  log.clear();
  std::string line;
  while (std::getline(log, line)) {
    if (line.find("/api/v1/saves/parse") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    ++totals.requests;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq);
      const std::uint64_t value = std::strtoull(word.c_str() + eq + 1, nullptr, 10);
      if (key == "received") totals.received += value;
      if (key == "tail") totals.tail += value;
      if (key == "chunk_bytes") totals.chunk_bytes += value;
    }
  }
  return totals;
}

void run_exchange(benchmark::State& state, const ParseMode& mode) {
  const std::string url = env("KESTROW_DEVSERVER_URL");
  const std::string save = env("KESTROW_BENCH_SAVE");
  if (url.empty() || save.empty()) {
    state.SkipWithError("run through bench/parse_exchange.sh");
    return;
  }
  ApiClient client(url, env("KESTROW_BENCH_TOKEN"));
  std::ifstream log(env("KESTROW_DEVSERVER_LOG"));
  log.seekg(0, std::ios::end);

  // What reading /proc/self/io itself adds to the count.
  const std::uint64_t probe = proc_value("/proc/self/io", "rchar");
  const std::uint64_t own_reads = proc_value("/proc/self/io", "rchar") - probe;
  std::uint64_t file_read = 0, peak = 0, heap_peak = 0, exchanges = 0;
  LogTotals totals;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak_memory();
    const std::uint64_t rss_before = proc_value("/proc/self/status", "VmRSS");
    const std::uint64_t read_before = proc_value("/proc/self/io", "rchar");
    const std::int64_t heap_before = heap::live.load();
    heap::peak = heap_before;
    state.ResumeTiming();

    auto result = run_parse_exchange(client, save, mode);

    state.PauseTiming();
    const std::uint64_t read_after = proc_value("/proc/self/io", "rchar") - own_reads;
    if (const auto* error = std::get_if<ApiError>(&result)) {
      state.SkipWithError(display_text(*error, url).c_str());
      break;
    }
    file_read += read_after - read_before;
    peak = std::max(peak, proc_value("/proc/self/status", "VmHWM") - rss_before);
    heap_peak = std::max(heap_peak, static_cast<std::uint64_t>(heap::peak.load() - heap_before));
    ++exchanges;
    state.ResumeTiming();
  }
  if (exchanges == 0) return;
  // The service writes a request's line just after its reply; give it a moment.
  for (int quiet = 0; quiet < 20;) {
    const LogTotals more = read_new_log_lines(log);
    quiet = more.requests == 0 ? quiet + 1 : 0;
    totals.requests += more.requests;
    totals.received += more.received;
    totals.tail += more.tail;
    totals.chunk_bytes += more.chunk_bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double n = static_cast<double>(exchanges);
  state.counters["requests"] = static_cast<double>(totals.requests) / n;
  state.counters["file_read_B"] = static_cast<double>(file_read) / n;
  state.counters["tail_chunks_B"] = static_cast<double>(totals.tail + totals.chunk_bytes) / n;
  state.counters["sent_B"] = static_cast<double>(totals.received) / n;
  state.counters["peak_heap_B"] = static_cast<double>(heap_peak);
  state.counters["peak_rss_rise_KiB"] = static_cast<double>(peak);
}

void BM_SummaryExchange(benchmark::State& state) {
  run_exchange(state, parse_mode::Summary{});
}
void BM_FullExchange(benchmark::State& state) {
  run_exchange(state, parse_mode::Full{true, true});
}

BENCHMARK(BM_SummaryExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FullExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

// A process killed at any moment while saving leaves the previous or the new file, never a
// broken one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "config/cache.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "support/temp_dir.h"

namespace {

Config config_version(std::uint64_t n) {
  Config c = default_config();
  c.games_dir = "/v/" + std::to_string(n);
  c.auto_sync = n % 2 == 1;
  return c;
}

Cache cache_version(std::uint64_t n) {
  Cache cache;
  // Sizes vary from one version to the next so that a torn file cannot pass for a whole one.
  for (std::uint64_t i = 0; i < 1 + n % 7; ++i) {
    FileEntry& e = cache.entry("/saves/" + std::to_string(i) + ".fm");
    e.size = n;
    e.mtime = n;
    e.summary = nlohmann::json{{"n", n}, {"pad", std::string((n * 131) % 20000, 'x')}};
  }
  return cache;
}

// Saves new versions until killed; tells the parent through `ready` once both files exist, so
// that every kill lands while saving is under way, however slow the machine is.
[[noreturn]] void save_forever(int ready) {
  for (std::uint64_t n = 1;; ++n) {
    Config::save(config_version(n));
    Cache::save(cache_version(n));
    if (n == 1) {
      const char byte = 1;
      (void)!::write(ready, &byte, 1);
      ::close(ready);
    }
  }
}

// The version number a file holds, checked against the exact bytes of that version.
std::uint64_t config_version_on_disk(const std::string& bytes) {
  auto decoded = decode_config(bytes);
  if (!decoded || !decoded->games_dir) return 0;
  const std::uint64_t n = std::stoull(decoded->games_dir->filename().string());
  return encode_config(config_version(n)) == bytes ? n : 0;
}

std::uint64_t cache_version_on_disk(const std::string& bytes) {
  auto decoded = decode_cache(bytes);
  if (!decoded || decoded->files.empty()) return 0;
  const std::uint64_t n = decoded->files.begin()->second.size;
  return *decoded == cache_version(n) ? n : 0;
}

TEST(CrashSafety, KilledWhileSavingLeavesAWholeVersion) {
  TempHome home;
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      save_forever(pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    char byte = 0;
    ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
    ::close(pipe_fds[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto config_path = data_dir() / "config.json";
    const auto cache_path = data_dir() / "cache.json";
    EXPECT_NE(config_version_on_disk(read_file(config_path)), 0u) << "round " << round;
    EXPECT_NE(cache_version_on_disk(read_file(cache_path)), 0u) << "round " << round;
  }
}

}  // namespace

// The program's log: what a line holds, rotation at its size limit, whole lines from many
// threads, and a disk that fails or hangs without holding anybody up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

TEST(LogLine, StampLevelAndOneLineOfKeptText) {
  struct Case {
    const char* name;
    std::uint64_t seconds;
    LogLevel level;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"plain", 1'700'000'000, LogLevel::Info, "sync of Career1.fm: synced",
       "2023-11-14T22:13:20Z INFO  sync of Career1.fm: synced\n"},
      {"error", 0, LogLevel::Error, "request failed: GET /api/v1/me 500",
       "1970-01-01T00:00:00Z ERROR request failed: GET /api/v1/me 500\n"},
      {"line breaks", 1'709'251'199, LogLevel::Error, "first\r\nsecond\nthird\tend",
       "2024-02-29T23:59:59Z ERROR first  second third end\n"},
      {"long", 1'700'000'000, LogLevel::Info, std::string(5000, 'x'),
       "2023-11-14T22:13:20Z INFO  " + std::string(299, 'x') + "\u2026\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_line(c.seconds, c.level, c.text), c.line) << c.name;
  }
}

TEST(Log, WritesStampedLinesFromTheInjectedClockAndEverythingQueuedBeforeItStops) {
  TempDir dir;
  ManualClock clock(1'700'000'000);
  Log log(dir / "Kestrow", clock.source().wall_seconds);
  log.write(LogLevel::Info, "Kestrow started");
  clock.advance(61s);
  log.write(LogLevel::Error, "request failed: GET /api/v1/me 401");
  log.stop();
  log.write(LogLevel::Info, "after the end");
  EXPECT_EQ(
      lines_of(dir / "Kestrow" / "kestrow.log"),
      (std::vector<std::string>{"2023-11-14T22:13:20Z INFO  Kestrow started",
                                "2023-11-14T22:14:21Z ERROR request failed: GET /api/v1/me 401"}));
}

TEST(Log, RotatesAtTheLimitKeepingTwoFilesAtMostAndReplacingTheOlder) {
  TempDir dir;
  ManualClock clock;
  constexpr int kLines = 8000;  // about 2.6 MiB: the file is moved aside twice
  {
    Log log(dir.path(), clock.source().wall_seconds, kLogRotateBytes, kLines);
    for (int i = 0; i < kLines; ++i) {
      std::ostringstream text;
      text << "line " << i << " " << std::string(300, '.');
      log.write(LogLevel::Info, text.str());
    }
  }
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"kestrow.log", "kestrow.log.1"}));
  const auto current = fs::file_size(dir / "kestrow.log");
  const auto older = fs::file_size(dir / "kestrow.log.1");
  EXPECT_LE(current, kLogRotateBytes);
  EXPECT_LE(older, kLogRotateBytes);
  EXPECT_GT(older, kLogRotateBytes - 400) << "the older file was moved aside before it was full";

  // The newest lines are kept, in order, across the two files; the oldest went with the file
  // that was replaced.
  auto lines = lines_of(dir / "kestrow.log.1");
  const auto newer = lines_of(dir / "kestrow.log");
  lines.insert(lines.end(), newer.begin(), newer.end());
  ASSERT_FALSE(lines.empty());
  const int first = std::stoi(lines.front().substr(lines.front().find("line ") + 5));
  EXPECT_GT(first, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_NE(lines[i].find("line " + std::to_string(first + static_cast<int>(i)) + " "),
              std::string::npos)
        << i;
  }
  EXPECT_EQ(first + static_cast<int>(lines.size()), kLines);
}

TEST(Log, AFileLeftByAnEarlierRunCountsTowardsTheLimit) {
  TempDir dir;
  ManualClock clock;
  const std::string earlier(kLogRotateBytes - 10, 'e');
  write_file(dir / "kestrow.log", earlier);
  write_file(dir / "kestrow.log.1", "the oldest run\n");
  {
    Log log(dir.path(), clock.source().wall_seconds);
    log.write(LogLevel::Info, "Kestrow started");
  }
  EXPECT_EQ(read_file(dir / "kestrow.log.1"), earlier);
  EXPECT_EQ(lines_of(dir / "kestrow.log"),
            (std::vector<std::string>{"2023-11-14T22:13:20Z INFO  Kestrow started"}));
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  TempDir dir;
  ManualClock clock;
  constexpr int kThreads = 8;
  constexpr int kEach = 100;
  {
    Log log(dir.path(), clock.source().wall_seconds, kLogRotateBytes, kThreads * kEach);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&log, t] {
        for (int i = 0; i < kEach; ++i) {
          log.write(LogLevel::Info, "thread " + std::to_string(t) + " event " + std::to_string(i) +
                                        " " + std::string(100, static_cast<char>('a' + t)));
        }
      });
    }
    for (auto& w : writers)
      w.join();
  }
  std::set<std::string> seen;
  for (const auto& line : lines_of(dir / "kestrow.log")) {
    std::istringstream words(line);
    std::string stamp, level, thread, t, event, i, filler;
    words >> stamp >> level >> thread >> t >> event >> i >> filler;
    ASSERT_EQ(stamp, "2023-11-14T22:13:20Z") << line;
    ASSERT_EQ(filler, std::string(100, static_cast<char>('a' + std::stoi(t)))) << line;
    EXPECT_TRUE(words.eof()) << line;
    EXPECT_TRUE(seen.insert(t + "/" + i).second) << "twice: " << line;
  }
  EXPECT_EQ(seen.size(), std::size_t{kThreads * kEach});
}

TEST(Log, AFolderThatCannotBeWrittenLosesLinesWithoutStoppingAnything) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
  };
  const Case cases[] = {
      {"removed",
       [](const fs::path& folder) {
         fs::remove_all(folder);
         // A file where the folder was: it cannot be created again.
         write_file(folder, "not a folder");
       }},
      {"read-only",
       [](const fs::path& folder) {
         fs::remove(folder / "kestrow.log");
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path folder = dir / "Kestrow";
    ManualClock clock;
    Log log(folder, clock.source().wall_seconds);
    log.write(LogLevel::Info, "before");
    ASSERT_TRUE(eventually([&] { return fs::exists(folder / "kestrow.log"); }, kSafetyLimit))
        << c.name;
    c.spoil(folder);
    for (int i = 0; i < 50; ++i)
      log.write(LogLevel::Error, "lost");
    log.stop();  // returns: the failures were swallowed
    EXPECT_EQ(log.dropped(), 0u) << c.name;
    if (fs::is_directory(folder)) {
      fs::permissions(folder, fs::perms::owner_all);
      EXPECT_FALSE(fs::exists(folder / "kestrow.log")) << c.name;
    }
  }
}

// A FIFO planted at the file's name is refused at once, whether anybody reads it or not: nothing
// is written into it and nothing waits for a reader.
TEST(Log, AFifoAtItsNameIsRefusedWithoutWaiting) {
  for (const bool reader : {false, true}) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "kestrow.log").c_str(), 0600), 0);
    // A reader that never blocks the test: opened without waiting, read after the log stopped.
    const int fd = reader ? ::open((dir / "kestrow.log").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ManualClock clock;
    Log log(dir.path(), clock.source().wall_seconds);
    for (int i = 0; i < 10; ++i)
      log.write(LogLevel::Info, "event " + std::to_string(i));
    log.stop();  // returns: nothing waited on the FIFO
    if (fd >= 0) {
      char buffer[64];
      EXPECT_LE(::read(fd, buffer, sizeof buffer), 0) << "the log wrote into a FIFO";
      ::close(fd);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "kestrow.log"));
  }
}

// Every event is written or counted as dropped, however the writer keeps up with a small queue.
TEST(Log, EveryEventIsWrittenOrCountedAsDropped) {
  TempDir dir;
  ManualClock clock;
  constexpr std::size_t kQueueLength = 10;
  constexpr int kWrites = 1000;
  std::uint64_t dropped = 0;
  {
    Log log(dir.path(), clock.source().wall_seconds, kLogRotateBytes, kQueueLength);
    for (int i = 0; i < kWrites; ++i)
      log.write(LogLevel::Info, "event " + std::to_string(i));
    log.stop();
    dropped = log.dropped();
  }
  std::uint64_t written = 0;
  std::uint64_t reported = 0;
  for (const auto& line : lines_of(dir / "kestrow.log")) {
    const auto at = line.find(" ERROR ");
    if (at != std::string::npos) {
      EXPECT_NE(line.find(" log lines dropped"), std::string::npos) << line;
      reported += std::stoull(line.substr(at + 7));
    } else {
      ++written;
    }
  }
  EXPECT_EQ(reported, dropped);
  EXPECT_EQ(written + dropped, std::uint64_t{kWrites});
}

// The log is the user's own: the folder is made 0700 and the file 0600 whatever the umask, a file
// an earlier version left open to others is narrowed, and a link planted at the file's name is
// never followed.
TEST(Log, TheFileIsPrivateAndALinkAtItsNameIsNotFollowed) {
  const mode_t previous = ::umask(022);
  TempDir dir;
  ManualClock clock;
  const fs::path folder = dir / "Kestrow";
  {
    Log log(folder, clock.source().wall_seconds);
    log.write(LogLevel::Info, "private");
  }
  ::umask(previous);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "kestrow.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  TempDir open;
  write_file(open / "kestrow.log", "an earlier run\n");
  fs::permissions(open / "kestrow.log", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  {
    Log log(open.path(), clock.source().wall_seconds);
    log.write(LogLevel::Info, "narrowed");
  }
  EXPECT_EQ(fs::status(open / "kestrow.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(lines_of(open / "kestrow.log").size(), 2u);

  TempDir linked;
  TempDir elsewhere;
  write_file(elsewhere / "target", "keep me");
  fs::create_symlink(elsewhere / "target", linked / "kestrow.log");
  {
    Log log(linked.path(), clock.source().wall_seconds);
    log.write(LogLevel::Info, "never through the link");
  }
  EXPECT_EQ(read_file(elsewhere / "target"), "keep me");
  EXPECT_TRUE(fs::is_symlink(linked / "kestrow.log"));

  // Without a folder (the system could not say where the data folder is) nothing is written,
  // least of all under the current folder.
  {
    Log log(fs::path(), clock.source().wall_seconds);
    log.write(LogLevel::Info, "nowhere");
  }
}

// On Windows a viewer holding the file keeps it from being moved aside; here a folder in the way of
// the older file's name does. The file grows on, but never past twice the limit: the lines beyond
// are dropped and counted, and the count is written once the file can be moved aside again.
TEST(Log, WhenTheFileCannotBeMovedAsideItStaysUnderTwiceTheLimit) {
  TempDir dir;
  ManualClock clock;
  write_file(dir / "kestrow.log.1" / "in the way", "x");
  constexpr std::uint64_t kRotate = 10 * 1000;
  constexpr int kWrites = 1000;  // about 100 kB
  Log log(dir.path(), clock.source().wall_seconds, kRotate, kWrites + 10);
  for (int i = 0; i < kWrites; ++i)
    log.write(LogLevel::Info, "event " + std::to_string(i) + " " + std::string(50, '.'));
  // Every event is either in the file or counted.
  ASSERT_TRUE(
      eventually([&] { return lines_of(dir / "kestrow.log").size() + log.dropped() == kWrites; },
                 kSafetyLimit));
  EXPECT_LE(fs::file_size(dir / "kestrow.log"), 2 * kRotate);
  EXPECT_GT(fs::file_size(dir / "kestrow.log"), kRotate) << "it was moved aside after all";
  const std::uint64_t dropped = log.dropped();
  EXPECT_GT(dropped, 0u);

  fs::remove_all(dir / "kestrow.log.1");
  log.write(LogLevel::Info, "after");
  log.stop();
  EXPECT_LE(fs::file_size(dir / "kestrow.log.1"), 2 * kRotate);
  EXPECT_EQ(lines_of(dir / "kestrow.log"),
            (std::vector<std::string>{"2023-11-14T22:13:20Z ERROR " + std::to_string(dropped) +
                                          " log lines dropped: the log could not be moved aside",
                                      "2023-11-14T22:13:20Z INFO  after"}));
}

TEST(Log, EventsReachOnlyTheInstalledLog) {
  TempDir dir;
  ManualClock clock;
  log_event(LogLevel::Info, "before any log");  // nowhere to go, and no harm done
  {
    Log log(dir.path(), clock.source().wall_seconds);
    {
      const InstalledLog installed(log);
      log_event(LogLevel::Info, "while installed");
    }
    log_event(LogLevel::Info, "after");
  }
  EXPECT_EQ(lines_of(dir / "kestrow.log"),
            (std::vector<std::string>{"2023-11-14T22:13:20Z INFO  while installed"}));
}

}  // namespace

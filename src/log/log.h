#pragma once
// The program's own log in the data folder, a plain text a user can send when something went
// wrong: one event a line, "kestrow.log", moved aside to "kestrow.log.1" once it reaches
// kLogRotateBytes, so that at most two files are kept. Safe to use from any thread: writing an
// event only queues it; a thread of the log's own owns the file. A full queue drops events (and
// counts them) rather than grow, and a file that cannot be written loses its lines silently: the
// log never holds up the window or the jobs. A file that cannot be moved aside grows to twice
// kLogRotateBytes at most; the lines beyond are dropped and counted. The file is its owner's only
// (the folder too), never opened through a link and only ever a regular file.
//
// Never give it a token, a sign-in code or a request header; texts are cut and kept on one line.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::uint64_t kLogRotateBytes = 1024 * 1024;
inline constexpr std::size_t kLogQueueLimit = 1000;
// A line's text is cut to this many characters: a service can answer with megabytes.
inline constexpr std::size_t kLogTextChars = 300;
inline constexpr const char* kLogFileName = "kestrow.log";
inline constexpr const char* kOlderLogFileName = "kestrow.log.1";

enum class LogLevel { Info, Error };

// Whole Unix seconds now: the time a line is stamped with.
using WallClock = std::function<std::uint64_t()>;

class Log {
 public:
  // Starts the writing thread. The folder is created when the first line is written.
  Log(std::filesystem::path folder, WallClock wall_seconds,
      std::uint64_t rotate_bytes = kLogRotateBytes, std::size_t queue_limit = kLogQueueLimit);
  // Stops: see stop().
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Queues one line, stamped now; never waits for the disk.
  void write(LogLevel level, std::string_view text);
  // Writes what is queued, then ends and joins the thread; later lines are dropped. Idempotent.
  void stop();
  // Lines dropped so far: because the queue was full, or because the file could not be moved
  // aside and had reached twice the limit.
  std::uint64_t dropped() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The line as it is written: an ISO-8601 UTC time stamp, the level, and the text cut to a kept
// length with line breaks and other control characters replaced by spaces.
std::string log_line(std::uint64_t wall_seconds, LogLevel level, std::string_view text);

// The log that log_event writes to, for as long as this object lives: the program's one log,
// which every thread reaches without being handed it. The log must outlive it.
class InstalledLog {
 public:
  explicit InstalledLog(Log& log);
  ~InstalledLog();
  InstalledLog(const InstalledLog&) = delete;
  InstalledLog& operator=(const InstalledLog&) = delete;
};

// Writes to the installed log, if any (tests that install none log nothing). Never blocks.
void log_event(LogLevel level, std::string_view text);

// Stops the installed log (see Log::stop), for a way out that ends the process at once.
void stop_installed_log();

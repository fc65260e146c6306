#include "log/log.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/filesystem.h"
#include "platform/log_file.h"
#include "text/cut_text.h"

namespace fs = std::filesystem;

namespace {

std::string time_stamp(std::uint64_t wall_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{static_cast<std::int64_t>(wall_seconds)}};
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// The one installed log; its mutex is held only while a line is queued.
std::mutex installed_mutex;
Log* installed = nullptr;

}  // namespace

std::string log_line(std::uint64_t wall_seconds, LogLevel level, std::string_view text) {
  std::string kept = cut_text(text, kLogTextChars);
  for (char& c : kept) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return time_stamp(wall_seconds) + (level == LogLevel::Error ? " ERROR " : " INFO  ") + kept +
         "\n";
}

struct Log::Shared {
  fs::path folder;
  WallClock wall_seconds;
  std::uint64_t rotate_bytes;
  std::size_t queue_limit;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue;
  bool stopping = false;
  std::uint64_t dropped = 0;
  std::uint64_t dropped_unreported = 0;
  std::thread thread;

  // The writing thread's own.
  std::optional<platform::LogFile> file;
  // Lines dropped because the file could not be moved aside and had reached twice the limit;
  // told in the file once it could be.
  std::uint64_t dropped_full = 0;

  void run() {
    for (;;) {
      std::deque<std::string> batch;
      std::uint64_t lost = 0;
      bool last = false;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        batch.swap(queue);
        lost = std::exchange(dropped_unreported, 0);
        last = stopping;
      }
      if (lost > 0) {
        batch.push_back(
            log_line(wall_seconds(), LogLevel::Error, std::to_string(lost) + " log lines dropped"));
      }
      for (const auto& line : batch)
        append(line);
      if (last) {
        file.reset();
        return;
      }
    }
  }

  // Every failure is swallowed: a line that cannot be written is lost, the next one tries again.
  void append(const std::string& line) {
    if (!file && !open()) return;
    if (file->size() > 0 && file->size() + line.size() > rotate_bytes) {
      rotate();
      if (!file && !open()) return;
    }
    // The file could not be moved aside (on Windows a viewer may hold it): it grows on, but never
    // past twice the limit; the lines beyond are dropped and counted.
    if (file->size() + line.size() > 2 * rotate_bytes) {
      ++dropped_full;
      std::lock_guard lock(mutex);
      ++dropped;
      return;
    }
    if (dropped_full > 0) {
      const std::string told = log_line(wall_seconds(), LogLevel::Error,
                                        std::to_string(std::exchange(dropped_full, 0)) +
                                            " log lines dropped: the log could not be moved aside");
      if (!file->append(told)) {
        file.reset();
        return;
      }
    }
    if (!file->append(line)) file.reset();  // opened again for the next line
  }

  // The folder is the data folder, made private as config.json makes it; without a folder (the
  // system could not say where the data folder is) nothing is written.
  bool open() {
    if (folder.empty() || !platform::create_private_folders(folder)) return false;
    file = platform::LogFile::open(folder / kLogFileName);
    return file.has_value();
  }

  // The older file is replaced, so that two files at most are kept. When the move fails, the
  // file stays open and is written on.
  void rotate() {
    file.reset();
    std::error_code ignored;
    fs::remove(folder / kOlderLogFileName, ignored);
    fs::rename(folder / kLogFileName, folder / kOlderLogFileName, ignored);
  }
};

Log::Log(fs::path folder, WallClock wall_seconds, std::uint64_t rotate_bytes,
         std::size_t queue_limit)
    : shared_(std::make_shared<Shared>()) {
  shared_->folder = std::move(folder);
  shared_->wall_seconds = std::move(wall_seconds);
  shared_->rotate_bytes = rotate_bytes;
  shared_->queue_limit = queue_limit;
  shared_->thread = std::thread([shared = shared_.get()] { shared->run(); });
}

Log::~Log() {
  stop();
}

void Log::write(LogLevel level, std::string_view text) {
  std::string line = log_line(shared_->wall_seconds(), level, text);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    if (shared_->queue.size() >= shared_->queue_limit) {
      ++shared_->dropped;
      ++shared_->dropped_unreported;
      return;
    }
    shared_->queue.push_back(std::move(line));
  }
  shared_->wake.notify_one();
}

void Log::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_one();
  if (shared_->thread.joinable()) shared_->thread.join();
}

std::uint64_t Log::dropped() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->dropped;
}

InstalledLog::InstalledLog(Log& log) {
  std::lock_guard lock(installed_mutex);
  installed = &log;
}

InstalledLog::~InstalledLog() {
  std::lock_guard lock(installed_mutex);
  installed = nullptr;
}

void log_event(LogLevel level, std::string_view text) {
  std::lock_guard lock(installed_mutex);
  if (installed != nullptr) installed->write(level, text);
}

void stop_installed_log() {
  Log* log = nullptr;
  {
    std::lock_guard lock(installed_mutex);
    log = installed;
  }
  if (log != nullptr) log->stop();
}

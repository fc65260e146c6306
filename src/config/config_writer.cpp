#include "config/config_writer.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct ConfigWriter::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Config> waiting;
  bool writing = false;
  bool stopping = false;
  std::thread thread;  // last: started once the members above exist

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return waiting || stopping; });
      if (!waiting) return;  // stopping with nothing left to write
      const Config config = std::move(*waiting);
      waiting.reset();
      writing = true;
      lock.unlock();
      try {
        Config::save(config);
      } catch (...) {
        // Like any failed write, this leaves the previous file in place; the next change tries
        // again.
      }
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

ConfigWriter::ConfigWriter() : worker_(std::make_shared<Worker>()) {
  worker_->thread = std::thread([worker = worker_] { worker->run(); });
}

ConfigWriter::~ConfigWriter() {
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->changed.notify_all();
  worker_->thread.join();
}

ConfigWriter::ConfigWriter(ConfigWriter&&) noexcept = default;

ConfigWriter& ConfigWriter::operator=(ConfigWriter&& other) noexcept {
  ConfigWriter gone(std::move(*this));  // finishes and joins the writer being replaced
  worker_ = std::move(other.worker_);
  return *this;
}

void ConfigWriter::save(const Config& config) {
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->waiting = config;
  }
  worker_->changed.notify_all();
}

bool ConfigWriter::flush_for(std::chrono::milliseconds timeout) {
  if (!worker_) return true;
  std::unique_lock lock(worker_->mutex);
  return worker_->changed.wait_for(lock, timeout,
                                   [this] { return !worker_->waiting && !worker_->writing; });
}

void ConfigWriter::abandon() {
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->changed.notify_all();
  worker_->thread.detach();
  worker_.reset();  // the thread keeps the worker until it ends
}

void ConfigWriter::flush() {
  if (!worker_) return;
  std::unique_lock lock(worker_->mutex);
  worker_->changed.wait(lock, [this] { return !worker_->waiting && !worker_->writing; });
}

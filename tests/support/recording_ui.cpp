/*
 * Counts what the code under test asks of its UI, all under one mutex, and wakes every waiter on
 * each change. This lets wait_for_repaints block on the condition variable until a background
 * job's requests reach the count.
 */
#include "support/recording_ui.h"

void RecordingUi::state_changed() {
  {
    std::lock_guard lock(mutex_);
    ++state_changes_;
    // A state change also counts as a repaint, so repaints() is never below state_changes().
    ++repaints_;
  }
  changed_.notify_all();
}

int RecordingUi::state_changes() const {
  std::lock_guard lock(mutex_);
  return state_changes_;
}

void RecordingUi::request_repaint() {
  {
    std::lock_guard lock(mutex_);
    ++repaints_;
  }
  changed_.notify_all();
}

void RecordingUi::open_url(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
  }
  changed_.notify_all();
}

void RecordingUi::request_quit() {
  {
    std::lock_guard lock(mutex_);
    ++quits_;
  }
  changed_.notify_all();
}

int RecordingUi::quit_requests() const {
  std::lock_guard lock(mutex_);
  return quits_;
}

int RecordingUi::repaints() const {
  std::lock_guard lock(mutex_);
  return repaints_;
}

std::vector<std::string> RecordingUi::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

bool RecordingUi::wait_for_repaints(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return repaints_ >= count; });
}

#pragma once
// A UiContext for tests: records repaint requests (a change of the state asks for one too),
// opened addresses and requests to quit, and lets a test wait until a background job has asked
// for a given number of repaints.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "state/ui_context.h"

class RecordingUi : public UiContext {
 public:
  void state_changed() override;
  void request_repaint() override;
  void open_url(const std::string& url) override;
  void request_quit() override;

  int repaints() const;
  int state_changes() const;
  std::vector<std::string> opened_urls() const;
  int quit_requests() const;

  // Waits until at least `count` repaints were requested; false when `limit` (real time, a
  // safety net only) ran out first.
  bool wait_for_repaints(int count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int repaints_ = 0;
  int state_changes_ = 0;
  std::vector<std::string> urls_;
  int quits_ = 0;
};

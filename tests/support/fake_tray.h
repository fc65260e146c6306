#pragma once
// A tray icon that stands in for the system's in tests of the program's start, frames and way
// out: it can be held by a tray or not, and tells when it was taken down.

#include <atomic>
#include <memory>
#include <string>

#include "tray/tray_icon.h"

class FakeTray : public TrayIcon {
 public:
  explicit FakeTray(bool in_tray = true,
                    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>())
      : in_tray_(in_tray), gone_(std::move(gone)) {}
  ~FakeTray() override { *gone_ = true; }
  FakeTray(const FakeTray&) = delete;
  FakeTray& operator=(const FakeTray&) = delete;

  bool in_tray() const override { return in_tray_; }
  void run_handlers() override {}
  void show(const TrayLook&) override {}
  void notify(const std::string&) override {}

 private:
  bool in_tray_;
  std::shared_ptr<std::atomic<bool>> gone_;
};

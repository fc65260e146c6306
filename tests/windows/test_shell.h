#pragma once
// The shell's side of the notification area, the test's own, for the icon tests.

#include <windows.h>

#include <mutex>
#include <optional>

#include "platform/windows/status_icon_shell.h"

// The notification area as a test plays it: it refuses icons until it is ready for them (at once
// when made ready), and remembers what it holds and the icon's window.
class TestShell {
 public:
  explicit TestShell(bool ready = false) : ready_(ready) {}

  platform::windows::StatusIconShell shell() {
    platform::windows::StatusIconShell shell;
    shell.notify = [this](DWORD message, NOTIFYICONDATAW& data) {
      std::lock_guard lock(mutex_);
      window_ = data.hWnd;
      switch (message) {
        case NIM_ADD:
          ++offers_;
          if (!ready_ || holds_) return false;
          holds_ = true;
          return true;
        case NIM_MODIFY:
          return holds_;
        case NIM_DELETE:
          holds_ = false;
          return true;
        default:
          return false;
      }
    };
    shell.retry_milliseconds = 20;
    // The real timer, watched: whether the icon still asks to be offered again.
    shell.retry_timer = [this, real = shell.retry_timer](HWND window, UINT_PTR timer,
                                                         std::optional<UINT> every) {
      {
        std::lock_guard lock(mutex_);
        retrying_ = every.has_value();
      }
      real(window, timer, every);
    };
    return shell;
  }

  void set_ready(bool ready) {
    std::lock_guard lock(mutex_);
    ready_ = ready;
  }
  // Explorer restarted: its new notification area holds nothing.
  void restart() {
    std::lock_guard lock(mutex_);
    holds_ = false;
  }
  int offers() const {
    std::lock_guard lock(mutex_);
    return offers_;
  }
  bool holds() const {
    std::lock_guard lock(mutex_);
    return holds_;
  }
  bool retrying() const {
    std::lock_guard lock(mutex_);
    return retrying_;
  }
  HWND window() const {
    std::lock_guard lock(mutex_);
    return window_;
  }

 private:
  mutable std::mutex mutex_;
  bool ready_;
  bool holds_ = false;
  bool retrying_ = false;
  int offers_ = 0;
  HWND window_ = nullptr;
};

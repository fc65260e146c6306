#pragma once
// The shell's side of the notification-area icon on Windows: Shell_NotifyIconW and how often an
// icon that the shell did not take is offered again. At logon the program can start before
// Explorer's notification area is ready, and then the shell refuses the icon for a while.
// Tests put a shell of their own in.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/status_icon.h"

namespace platform::windows {

struct StatusIconShell {
  // Shell_NotifyIconW; true when the shell did what was asked.
  std::function<bool(DWORD message, NOTIFYICONDATAW& data)> notify =
      [](DWORD message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data) != 0; };
  UINT retry_milliseconds = 2000;
  // Starts the timer that offers a refused icon again every `every` milliseconds, or stops it
  // (no period): SetTimer and KillTimer on the icon's window.
  std::function<void(HWND window, UINT_PTR timer, std::optional<UINT> every)> retry_timer =
      [](HWND window, UINT_PTR timer, std::optional<UINT> every) {
        if (every) {
          ::SetTimer(window, timer, *every, nullptr);
        } else {
          ::KillTimer(window, timer);
        }
      };
};

std::unique_ptr<StatusIcon> create_status_icon(StatusIconContent content,
                                               std::function<void(StatusIconEvent)> on_event,
                                               StatusIconShell shell);

}  // namespace platform::windows

#pragma once
// The notification-area icon. While it exists, closing the window hides it there.

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

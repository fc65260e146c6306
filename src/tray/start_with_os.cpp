/*
 * Forwards to the platform autostart calls and returns their error text unchanged.
 */
#include "tray/start_with_os.h"

#include "platform/autostart.h"

std::optional<std::string> set_start_with_system(bool enable) {
  return platform::set_autostart(enable);
}

std::optional<std::string> refresh_start_with_system() {
  return platform::rewrite_autostart();
}

#include "window/scaled_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>

#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

// The display number that the server writes once it accepts connections (its other messages
// share the file).
std::string display_number(const std::filesystem::path& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::all_of(line.begin(), line.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
      return line;
    }
  }
  return {};
}

// What "xrdb -merge" of the line "Xft.dpi: <dpi>" leaves on a server without other resources.
bool set_dpi(const std::string& name, int dpi) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return false;
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace

ScaledDisplay::ScaledDisplay(int dpi) {
  const auto log = dir_.path() / "xvfb.txt";
  // Large enough for the window at 200 %; kept as it is when its last client leaves, so that the
  // resource set here is still there when the program connects.
  server_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb",
      std::vector<std::string>{"-displayfd", "2", "-screen", "0", "2560x1600x24", "-nolisten",
                               "tcp", "-noreset"},
      ChildProcess::EnvChanges{}, log);
  if (!server_->started()) return;
  // Until the server tells its number, or ends without telling it.
  std::string number;
  eventually(
      [&] {
        number = display_number(log);
        return !number.empty() || !server_->running();
      },
      kSafetyLimit);
  if (number.empty()) return;
  const std::string name = ":" + number;
  if (dpi > 0 && !set_dpi(name, dpi)) return;
  name_ = name;
}

std::string ScaledDisplay::log() const {
  std::ifstream in(dir_.path() / "xvfb.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

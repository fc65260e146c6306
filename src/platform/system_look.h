#pragma once
// What the system asks of every program's look: high contrast, and a text size of its own
// ("Make text bigger" on Windows, the text scaling factor on GNOME).

#include <functional>
#include <memory>

namespace platform {

struct SystemLook {
  bool high_contrast = false;
  float text_scale = 1;  // font sizes are multiplied by it: 1.5 at 150 %

  bool operator==(const SystemLook&) const = default;
};

// The text scale as the systems give it, kept within what they offer (100 % to 225 %).
float clamped_text_scale(double factor);

// Follows the system's settings on a thread of its own, from construction until destruction.
class SystemLookWatcher {
 public:
  virtual ~SystemLookWatcher() = default;
  // The settings as last read; the first call waits for the first reading.
  virtual SystemLook current() = 0;
};

// `changed` is called on the watcher's thread after every change it sees.
std::unique_ptr<SystemLookWatcher> watch_system_look(std::function<void()> changed);

}  // namespace platform

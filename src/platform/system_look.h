#pragma once
// What the system asks of every program's look: high contrast, and a text size of its own
// ("Make text bigger" on Windows, the text scaling factor on GNOME).

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace platform {

struct SystemLook {
  bool high_contrast = false;
  float text_scale = 1;  // font sizes are multiplied by it: 1.5 at 150 %

  bool operator==(const SystemLook&) const = default;
};

// The text scale as the systems give it, kept within what they offer (100 % to 225 %).
float clamped_text_scale(double factor);

// What a watcher's thread last read, for any thread to take: the first reading is kept without a
// word, every later one that differs is told through `changed` (on the watcher's thread).
class PublishedLook {
 public:
  explicit PublishedLook(std::function<void()> changed);
  void first(const SystemLook& look);
  void again(const SystemLook& look);
  // Waits for the first reading.
  SystemLook current();

 private:
  std::function<void()> changed_;
  std::promise<void> read_;
  std::shared_future<void> first_reading_;
  std::mutex mutex_;
  SystemLook look_;
};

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

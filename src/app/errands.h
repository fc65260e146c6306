#pragma once
// Slow calls that the window asks for (the folder picker, the start-with-the-system entry, the
// credential store) run one after another on a thread of their own, so that no frame waits for a
// dialog, the disk or D-Bus. Each errand publishes its own outcome under the state lock and asks
// for a repaint; running them in the order asked keeps, say, removing a token ahead of storing
// the next one.

#include <functional>
#include <memory>

class Errands {
 public:
  Errands();
  // Finishes the errands already asked for (a change the user made is not dropped), then joins.
  ~Errands();
  Errands(Errands&&) noexcept;
  Errands& operator=(Errands&&) noexcept;

  void run(std::function<void()> errand);
  // An errand is running or waiting; screens disable what would start a second folder picker.
  bool busy();
  // Waits until every errand asked for so far has finished.
  void wait_until_idle();

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;  // none once moved from
};

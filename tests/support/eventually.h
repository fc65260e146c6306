#pragma once
// The one way tests wait for something another thread or process does.

#include <chrono>
#include <thread>

// How long a test waits at most for something that takes milliseconds: a safety net, so that a
// failing test still ends, never a measure of how long anything takes. Generous, for sanitizer
// builds on a busy machine and programs under Wine.
constexpr std::chrono::milliseconds kSafetyLimit = std::chrono::seconds(120);

// Waits until `condition` holds, looking again every `every`; false when `limit` (a safety net,
// never a measure of how long anything takes) ran out first. A condition that costs the machine
// something to look at (a request to a program under Wine, say) is looked at less often.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

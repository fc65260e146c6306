#pragma once
// The one way tests wait for something another thread or process does.

#include <chrono>
#include <thread>

// Waits until `condition` holds, looking every few milliseconds; false when `limit` (a safety
// net, never a measure of how long anything takes) ran out first.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

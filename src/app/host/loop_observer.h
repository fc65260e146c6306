#pragma once
// What window tests and benchmarks watch of the GUI loop, through the one pointer the loop holds.
// The shipped program has no observer: the pointer is null and the loop draws as it would anyway.

#include <memory>

#include "app/probe.h"

class LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  // Where the frames record what they draw; null when nobody asks.
  virtual Probe* probe() = 0;
  // After each run of the frame update, drawn or hidden.
  virtual void after_update() = 0;
  // True when the next frame must be drawn even if it looks like the one on screen.
  virtual bool wants_frame() const = 0;
  // After a frame has been drawn into the back buffer, before it is shown.
  virtual void after_frame(int width, int height) = 0;
};

// The test hooks (test_hooks.cpp) in a program built with them (`KESTROW_TEST_HOOKS`); null in
// every other (no_test_hooks.cpp), the program for real use among them.
std::unique_ptr<LoopObserver> make_loop_observer();

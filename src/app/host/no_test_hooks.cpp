// The program for real use has no test hooks: nothing watches its loop.

#include "app/host/loop_observer.h"

std::unique_ptr<LoopObserver> make_loop_observer() {
  return nullptr;
}

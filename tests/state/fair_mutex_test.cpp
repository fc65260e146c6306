#include <gtest/gtest.h>

#include <thread>

#include "state/fair_mutex.h"

namespace {

// A job that lets go and at once asks again, as the scan job does between slices, comes after a
// thread that was already waiting: the waiting frame gets in at the job's first let-go.
TEST(FairMutex, AThreadAlreadyWaitingGoesBeforeTheOneThatJustLetGo) {
  FairMutex mutex;
  bool frame_ran = false;  // written and read under the mutex
  mutex.lock();
  std::thread frame([&] {
    mutex.lock();
    frame_ran = true;
    mutex.unlock();
  });
  while (mutex.claimed() < 2)  // the frame has asked and waits
    std::this_thread::yield();
  int holds_before_the_frame = 0;
  for (; holds_before_the_frame < 1000; ++holds_before_the_frame) {
    mutex.unlock();
    mutex.lock();
    if (frame_ran) break;
  }
  mutex.unlock();
  frame.join();
  EXPECT_EQ(holds_before_the_frame, 0);
  EXPECT_EQ(mutex.claimed(), 0u);
}

}  // namespace

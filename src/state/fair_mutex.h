#pragma once
// A mutex that lets threads in in the order they asked. The jobs take the state lock for many
// short holds one after another (a slice of saves at a time); with an ordinary mutex the job that
// lets go usually takes it straight back before a waiting frame has woken, and that frame then
// waits through several holds in a row.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

  // How many threads hold or wait for the mutex.
  std::uint64_t claimed() {
    std::lock_guard guard(mutex_);
    return next_ticket_ - serving_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

#pragma once
// One running instance per user session: the first start holds a lock and listens; a later start
// asks it to show its window.

#include <functional>
#include <memory>

namespace platform {

// Held by the first instance for the life of the process.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

enum class InstanceRole {
  First,        // this process holds the lock; requests from later starts are being served
  AlreadyRuns,  // another process holds the lock
  Unavailable,  // no lock could be set up; the program runs without one
  // The lock's name is held by somebody else than the user (on Windows, an object of that name
  // that another user owns or that the user may not open): not trusted as an instance of the
  // program, which runs without a lock.
  NameHeldByAnother,
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::Unavailable;
  std::unique_ptr<InstanceLock> lock;  // present for First
};

// Takes the per-user lock. As the first instance, `on_reveal` is called on a listener thread each
// time a later start asks for the window. On Windows a later start finds the window by its title
// and reveals it itself, so `on_reveal` is never called there.
InstanceClaim claim_single_instance(std::function<void()> on_reveal);

// Asks the instance that holds the lock to reveal its window; false when none answered.
bool ask_running_instance_to_reveal();

}  // namespace platform

#pragma once
// Security for the program's named objects and private folders: a descriptor whose access list
// grants the current user alone, and the question whether an existing object belongs to that
// user. Included only by the Windows side of the platform layer.

#include <windows.h>

#include <memory>
#include <optional>

namespace platform::windows {

// A protected access list granting everything to the current user and nothing to anybody else;
// absent when the user's identity cannot be read.
class OwnerOnly {
 public:
  static std::optional<OwnerOnly> make();
  // For the creating calls: the descriptor, not inherited by child processes.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  struct Descriptor {
    void operator()(void* descriptor) const { ::LocalFree(descriptor); }
  };
  std::unique_ptr<void, Descriptor> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

// True when the kernel object's owner is the current user; false when it is somebody else or
// cannot be told.
bool owned_by_current_user(HANDLE object);

}  // namespace platform::windows

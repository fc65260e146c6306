#pragma once
// COM initialised on the calling thread for the length of a scope, for the shell calls that may
// hand work to shell extensions. A thread that already has COM keeps it as it is.

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

namespace platform::windows {

class ComApartment {
 public:
  ComApartment()
      : initialised_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (initialised_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;  // S_OK and S_FALSE both ask for a matching CoUninitialize
};

}  // namespace platform::windows

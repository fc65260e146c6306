#pragma once
// An X server of a test's own, so that a display setting (the scale that desktops publish in the
// X resource "Xft.dpi") reaches only the program that the test starts on it.

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

class ScaledDisplay {
 public:
  // `dpi` 0 leaves the resource unset, which the window system reads as 100 %; 192 is 200 %.
  explicit ScaledDisplay(int dpi);
  ScaledDisplay(const ScaledDisplay&) = delete;
  ScaledDisplay& operator=(const ScaledDisplay&) = delete;

  bool up() const { return !name_.empty(); }
  // The value for DISPLAY, such as ":7".
  const std::string& name() const { return name_; }
  std::string log() const;

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

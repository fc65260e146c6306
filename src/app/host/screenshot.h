#pragma once
// For window tests only: writes the first settled frame shown to the PNG file named by the
// environment variable KESTROW_SCREENSHOT. Release builds do not contain it.

#include <string>

class ScreenshotHook {
 public:
  ScreenshotHook();
  // Called after each frame has been drawn into the back buffer.
  void after_frame(int width, int height);

 private:
  std::string path_;
  int frames_seen_ = 0;
  bool done_ = false;
};

#pragma once
// For window tests and benchmarks only; release builds do not contain them. With the environment
// variable KESTROW_SCREENSHOT the first settled frame shown is written to that PNG file; with
// KESTROW_FIRST_FRAME a file of that name appears once the first frame has been shown, holding
// the processor time used so far in milliseconds; with KESTROW_FRAME_RAN an empty one appears
// once the frame update has run, shown or hidden.

#include <string>

class TestHooks {
 public:
  TestHooks();
  // Called after each run of the frame update.
  void after_update();
  // Called after each frame has been drawn into the back buffer.
  void after_frame(int width, int height);

 private:
  std::string path_;
  std::string first_frame_path_;
  std::string frame_ran_path_;
  int frames_seen_ = 0;
  bool done_ = false;
};

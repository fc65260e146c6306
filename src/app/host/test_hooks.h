#pragma once
// For window tests and benchmarks only; release builds do not contain them. With the environment
// variable KESTROW_SCREENSHOT the first settled frame shown is written to that PNG file; with
// KESTROW_FIRST_FRAME a file of that name appears once the first frame has been shown, holding
// the processor time used so far in milliseconds, and with KESTROW_FIRST_CONTENT the same once a
// frame has drawn something (the benchmark's comparison leaves its first frame empty); with
// KESTROW_FRAME_RAN an empty one appears
// once the frame update has run, shown or hidden. With KESTROW_SNAPSHOT_DIR a test asks for a
// snapshot by creating the file "request" in that folder: the next frame writes what it drew,
// item by item, to "probe.json" and its picture to "shot.png" (each under a temporary name
// first, so a reader never sees half). With KESTROW_FRAME_LOG each pass of the GUI loop adds the
// line "pass" to that file, and each frame it draws then adds "drawn": a test tells which pass
// drew.

#include <string>

#include "app/host/loop_observer.h"
#include "app/probe.h"

class TestHooks : public LoopObserver {
 public:
  TestHooks();
  void after_update() override;
  void after_frame(int width, int height) override;
  // What the frames draw is recorded here while snapshots are possible; null otherwise.
  Probe* probe() override { return snapshot_dir_.empty() ? nullptr : &probe_; }
  // A snapshot waits for its picture, and the screenshot for its settled frame: the next frame
  // must be drawn even if nothing changed (a still window would otherwise never get there).
  bool wants_frame() const override { return shot_pending_ || (!path_.empty() && !done_); }

 private:
  std::string path_;
  std::string first_frame_path_;
  std::string first_content_path_;
  std::string frame_ran_path_;
  std::string snapshot_dir_;
  std::string frame_log_;
  Probe probe_;
  bool shot_pending_ = false;
  int frames_seen_ = 0;
  bool done_ = false;
};

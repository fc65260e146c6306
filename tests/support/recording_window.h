#pragma once
// Stands in for the window host's main window and records, in order, what was asked of it.

#include <string>
#include <vector>

#include "tray/main_window.h"

class RecordingWindow : public MainWindow {
 public:
  void show() override { calls.push_back("show"); }
  void restore() override { calls.push_back("restore"); }
  void focus() override { calls.push_back("focus"); }
  std::vector<std::string> calls;
};

#pragma once
// Input to a real window through the X server, as a user's would arrive: the window of a given
// process gets the keyboard focus, the pointer moves into it and a click is delivered.

#include <sys/types.h>

#include <string>

class XInput {
 public:
  XInput();  // on the display named by DISPLAY
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Finds the top-level window titled `title` that belongs to the process; false while it has none.
  bool find_window(const std::string& title, pid_t pid);
  // The class of the window found (the class part of WM_CLASS); empty before one is found.
  std::string window_class() const;
  // Gives the window the focus, moves the pointer to (x, y) inside it and clicks the left button.
  void click(float x, float y);

 private:
  struct _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
};

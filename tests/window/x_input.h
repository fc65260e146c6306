#pragma once
// Input to a real window through the X server, as a user's would arrive: the window of a given
// process gets the keyboard focus, the pointer moves into it and a click is delivered; the close
// box is pressed; another window passes over it; and what it shows is read back.

#include <sys/types.h>

#include <cstdint>
#include <optional>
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
  // Asks the window to close, as its close box does (WM_DELETE_WINDOW).
  void close();
  // Brings the window above the others on the display.
  void raise();
  // Moves the window's top left corner to (x, y) on the screen.
  void move_to(int x, int y);
  // Shows a window of plain `colour` (0xRRGGBB) over the part of the window at (x, y) of size
  // w x h, as a menu or another program's window would; `uncover` takes it away again.
  void cover(int x, int y, int w, int h, std::uint32_t colour);
  void uncover();
  // The colour (0xRRGGBB) that the window shows on the screen at (x, y); absent when it cannot be
  // read (the window has gone).
  std::optional<std::uint32_t> colour_at(int x, int y);

 private:
  struct _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long cover_ = 0;
};

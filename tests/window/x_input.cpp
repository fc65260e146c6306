/*
 * Drives one real top-level window through a connection to the X display opened at construction.
 * find_window picks that window among the root's children by title and _NET_WM_PID and keeps it in
 * window_, so it must succeed before window_class, click, close, raise, move_to, cover or
 * colour_at can act on it. click raises and focuses the window, warps the pointer, then sends a
 * synthetic enter, motion, press and release. cover keeps at most one plain override-redirect
 * window in cover_, which uncover and the destructor destroy. colour_at reads a single pixel from
 * the root window, so any cover shows in what it returns.
 */
#include "window/x_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <optional>

namespace {

// The display is shared with the programs of other tests running alongside, whose windows may
// vanish between listing them and asking about them. Such a request fails, and the window simply
// does not match; Xlib's default handler would end the whole test process instead.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

// The error handler is set for the whole process, even when the display failed to open.
XInput::XInput() : display_(XOpenDisplay(nullptr)) {
  XSetErrorHandler(&ignore_x_error);
}

XInput::~XInput() {
  if (display_ == nullptr) return;
  // The cover is destroyed first, while display_ is still open for uncover to use.
  uncover();
  XCloseDisplay(display_);
}

namespace {

std::optional<long> window_pid(Display* display, Window window) {
  // With only_if_exists set, an atom no client has interned yields None, and no window can carry
  // the property.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    pid = *reinterpret_cast<long*>(data);
  }
  // Xlib can allocate data even when the type or count does not match, so it is freed whatever the
  // outcome.
  if (data != nullptr) XFree(data);
  return pid;
}

}  // namespace

bool XInput::find_window(const std::string& title, pid_t pid) {
  if (display_ == nullptr) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
    return false;
  // Cleared so that a failed search leaves no stale window; the loop stops at the first match.
  window_ = 0;
  for (unsigned int i = 0; i < count && window_ == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
      // A window without _NET_WM_PID yields nullopt, which never equals the pid, so it is skipped.
      if (title == name && window_pid(display_, children[i]) == pid) window_ = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return window_ != 0;
}

std::string XInput::window_class() const {
  if (display_ == nullptr || window_ == 0) return {};
  XClassHint hint{};
  if (XGetClassHint(display_, window_, &hint) == 0) return {};
  // Only the class half of WM_CLASS is returned, but both strings Xlib allocated are freed.
  std::string result = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return result;
}

void XInput::click(float x, float y) {
  XRaiseWindow(display_, window_);
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  // Coordinates truncate toward zero: (12.9, 40.2) becomes (12, 40).
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  XWarpPointer(display_, None, window_, 0, 0, 0, 0, ix, iy);
  // Without a window manager the server may not tell the window that the pointer came in; the
  // toolkit reads the pointer only in a window it knows the pointer is in.
  XEvent enter{};
  enter.xcrossing.type = EnterNotify;
  enter.xcrossing.display = display_;
  enter.xcrossing.window = window_;
  enter.xcrossing.root = DefaultRootWindow(display_);
  enter.xcrossing.x = ix;
  enter.xcrossing.y = iy;
  enter.xcrossing.mode = NotifyNormal;
  enter.xcrossing.detail = NotifyNonlinear;
  enter.xcrossing.same_screen = True;
  enter.xcrossing.focus = True;
  XSendEvent(display_, window_, True, EnterWindowMask, &enter);
  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.display = display_;
  motion.xmotion.window = window_;
  motion.xmotion.root = DefaultRootWindow(display_);
  motion.xmotion.x = ix;
  motion.xmotion.y = iy;
  motion.xmotion.same_screen = True;
  XSendEvent(display_, window_, True, PointerMotionMask, &motion);
  // The enter and motion are flushed to the server before any button event is sent.
  XSync(display_, False);
  for (const int type : {ButtonPress, ButtonRelease}) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display_;
    event.xbutton.window = window_;
    event.xbutton.root = DefaultRootWindow(display_);
    event.xbutton.subwindow = None;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = ix;
    event.xbutton.y = iy;
    event.xbutton.same_screen = True;
    event.xbutton.button = Button1;
    // state holds the buttons down just before the event: none for the press, Button1 for the
    // release.
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(display_, window_, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &event);
    XSync(display_, False);
  }
}

void XInput::close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, as a window
  // manager's would.
  XSendEvent(display_, window_, False, NoEventMask, &event);
  XSync(display_, False);
}

void XInput::raise() {
  XRaiseWindow(display_, window_);
  XSync(display_, False);
}

void XInput::move_to(int x, int y) {
  XMoveWindow(display_, window_, x, y);
  XSync(display_, False);
}

void XInput::cover(int x, int y, int w, int h, std::uint32_t colour) {
  // Any earlier cover is taken away first, so only one exists at a time.
  uncover();
  int root_x = 0, root_y = 0;
  Window child = 0;
  // The cover is a child of the root, so coordinates are converted: a window at (100, 50) with x,
  // y of (10, 20) gives (110, 70).
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                        &child);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed as asked, with no manager in between
  attributes.background_pixel = colour;
  cover_ =
      XCreateWindow(display_, DefaultRootWindow(display_), root_x, root_y, static_cast<unsigned>(w),
                    static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, cover_);
  XSync(display_, False);
}

void XInput::uncover() {
  if (cover_ == 0) return;
  XDestroyWindow(display_, cover_);
  XSync(display_, False);
  cover_ = 0;
}

std::optional<std::uint32_t> XInput::colour_at(int x, int y) {
  if (display_ == nullptr || window_ == 0) return std::nullopt;
  XWindowAttributes attributes{};
  // Once the window has gone, this request fails under the ignoring handler and yields nullopt.
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) return std::nullopt;
  // Read from the screen (the root window), where the window's picture is what people see.
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                        &child);
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), root_x, root_y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Only the low 24 bits are kept, as 0xRRGGBB.
  return static_cast<std::uint32_t>(pixel & 0xFFFFFF);
}

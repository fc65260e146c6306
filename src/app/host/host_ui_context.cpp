/*
 * Wakes the GUI loop from any thread. Under one mutex, a repaint request is dropped unless
 * attached; while the window is hidden it sets a flag and signals the waiting loop, and otherwise
 * it posts an empty window-system event. Reveal and quit set atomic flags, then wake the loop the
 * same way.
 */
#include "app/host/host_ui_context.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/process.h"

void HostUiContext::request_repaint() {
  std::lock_guard lock(mutex_);
  if (!attached_) return;
  if (hidden_) {
    repaint_requested_ = true;
    woken_.notify_one();
  } else {
    glfwPostEmptyEvent();
  }
}

void HostUiContext::set_hidden(bool hidden) {
  std::lock_guard lock(mutex_);
  hidden_ = hidden;
}

bool HostUiContext::wait_while_hidden(std::chrono::duration<double> timeout) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, timeout, [&] { return repaint_requested_; });
  const bool requested = repaint_requested_;
  // Cleared so that each request ends only one wait; a request already set before the wait makes
  // it return at once.
  repaint_requested_ = false;
  return requested;
}

void HostUiContext::open_url(const std::string& url) {
  platform::open_in_browser(url);
}

void HostUiContext::attach() {
  std::lock_guard lock(mutex_);
  attached_ = true;
}

void HostUiContext::detach() {
  std::lock_guard lock(mutex_);
  attached_ = false;
}

void HostUiContext::request_reveal() {
  reveal_ = true;
  request_repaint();
}

void HostUiContext::request_quit() {
  quit_ = true;
  request_repaint();
}

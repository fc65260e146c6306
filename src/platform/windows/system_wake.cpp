// The wake listener on Windows: a thread of its own with a hidden top-level window, which the
// system's power broadcast reaches (a message-only window would not get it), and the IP helper's
// interface change notification, whose callback hands each change to that thread as a message.
// The thread sleeps in GetMessage between events.

#include "platform/system_wake.h"

// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KestrowWakeListener";
// Sent to the listener's window by the interface change callback.
constexpr UINT kInterfacesChanged = WM_APP + 1;

// True when some interface has a default route (IPv4 or IPv6): a network that can reach beyond
// the computer.
bool has_default_route() {
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (::GetIpForwardTable2(AF_UNSPEC, &table) != NO_ERROR || table == nullptr) return true;
  bool found = false;
  for (ULONG i = 0; i < table->NumEntries && !found; ++i) {
    found = table->Table[i].DestinationPrefix.PrefixLength == 0;
  }
  ::FreeMibTable(table);
  return found;
}

class WindowWakeListener final : public WakeListener {
 public:
  explicit WindowWakeListener(std::function<void(WakeReason)> on_wake)
      : on_wake_(std::move(on_wake)) {
    thread_ = std::thread([this] { run(); });
  }

  ~WindowWakeListener() override {
    // The thread's queue exists once it is set up; a quit posted before would be lost.
    {
      std::unique_lock lock(mutex_);
      set_up_.wait(lock, [this] { return ready_; });
    }
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }

  bool wait_until_listening(std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    return set_up_.wait_for(lock, limit, [this] { return ready_; }) && window_ != nullptr;
  }

 private:
  void run() {
    thread_id_ = ::GetCurrentThreadId();
    // A message queue of this thread's own before anyone posts to it.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    create_window();
    if (window_ != nullptr) watch_interfaces();
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    set_up_.notify_all();
    if (window_ == nullptr) return;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // No callback may come once the notification is cancelled; then the window goes.
    if (notification_ != nullptr) ::CancelMibChangeNotify2(notification_);
    ::DestroyWindow(window_);
  }

  void create_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowWakeListener::window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class);  // already registered by an earlier listener: fine
    window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                window_class.hInstance, this);
    if (window_ != nullptr) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
  }

  // A failure to subscribe leaves the resume alone to listen for.
  void watch_interfaces() {
    available_ = has_default_route();
    if (::NotifyIpInterfaceChange(AF_UNSPEC, &WindowWakeListener::on_interface_change, this, FALSE,
                                  &notification_) != NO_ERROR) {
      notification_ = nullptr;
    }
  }

  // On a thread of the system's: the judgement is left to the listener's own thread.
  static void CALLBACK on_interface_change(PVOID self, PMIB_IPINTERFACE_ROW,
                                           MIB_NOTIFICATION_TYPE) {
    auto* listener = static_cast<WindowWakeListener*>(self);
    ::PostMessageW(listener->window_, kInterfacesChanged, 0, 0);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    auto* listener =
        reinterpret_cast<WindowWakeListener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (listener != nullptr) {
      if (message == WM_POWERBROADCAST && wparam == PBT_APMRESUMEAUTOMATIC) {
        listener->on_wake_(WakeReason::Resumed);
        return TRUE;
      }
      if (message == kInterfacesChanged) {
        const bool was_available = listener->available_;
        listener->available_ = has_default_route();
        if (listener->available_ && !was_available) listener->on_wake_(WakeReason::NetworkBack);
        return 0;
      }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void(WakeReason)> on_wake_;
  // Used on the listener's thread only, once set up.
  HWND window_ = nullptr;
  HANDLE notification_ = nullptr;
  bool available_ = true;
  DWORD thread_id_ = 0;

  std::mutex mutex_;
  std::condition_variable set_up_;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<WakeListener> listen_for_wake(std::function<void(WakeReason)> on_wake) {
  return std::make_unique<WindowWakeListener>(std::move(on_wake));
}

}  // namespace platform

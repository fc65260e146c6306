// Windows' settings: high contrast (SystemParametersInfoW, again on every WM_SETTINGCHANGE, which
// reaches every top-level window, hidden ones too) and "Make text bigger" (TextScaleFactor under
// HKCU\Software\Microsoft\Accessibility, in percent, watched with RegNotifyChangeKeyValue: the
// setting changes without a broadcast to desktop programs).

#include "platform/system_look.h"

#include <windows.h>

#include <thread>

#include "platform/windows/handle.h"

namespace platform {
namespace {

// The class name is shared by every watcher, so a second watcher's RegisterClassExW fails and its
// window uses the class the first one registered.
constexpr const wchar_t* kWindowClass = L"KestrowSystemLook";
constexpr const wchar_t* kAccessibilityKey = L"Software\\Microsoft\\Accessibility";

bool high_contrast_on() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  // A failed query reads as high contrast off.
  if (!::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)) return false;
  return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The registry holds percent, so 150 becomes 1.5 before clamping; a missing value, or one that is
// not a DWORD (RRF_RT_REG_DWORD refuses other types), gives 1, the normal size.
float text_scale() {
  DWORD percent = 0;
  DWORD size = sizeof percent;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kAccessibilityKey, L"TextScaleFactor",
                                        RRF_RT_REG_DWORD, nullptr, &percent, &size);
  if (status != ERROR_SUCCESS) return 1;
  return clamped_text_scale(percent / 100.0);
}

class WindowsLookWatcher : public SystemLookWatcher {
 public:
  explicit WindowsLookWatcher(std::function<void()> changed)
      : published_(std::move(changed)), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The thread starts only in the body, after published_ and stop_ exist, because run() uses
    // both from its first line.
    thread_ = std::thread([this] { run(); });
  }

  ~WindowsLookWatcher() override {
    ::SetEvent(stop_.get());
    thread_.join();
  }

  SystemLook current() override { return published_.current(); }

 private:
  // Runs on the watcher thread through DispatchMessageW; until run() stores the pointer in
  // GWLP_USERDATA, self is null and the change is dropped, which the first read in run() covers.
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_SETTINGCHANGE || message == WM_SYSCOLORCHANGE) {
      auto* self =
          reinterpret_cast<WindowsLookWatcher*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self != nullptr) self->published_.again(read());
      return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
  }

  // The window and the key watch are set up before the first read, so a change made after that
  // read still wakes the loop.
  void run() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowsLookWatcher::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class);  // already registered by an earlier watcher: fine
    // A top-level window, never shown: broadcasts do not reach message-only windows.
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, nullptr);
    if (window != nullptr) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // RegCreateKeyExW creates the key when it is absent so that it can still be watched; on
    // failure key stays null and only broadcasts are followed.
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kAccessibilityKey, 0, nullptr, 0, KEY_NOTIFY | KEY_READ,
                      nullptr, &key, nullptr);
    windows::Handle key_changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // The notification is asynchronous (last argument TRUE) and signals key_changed, an auto-reset
    // event, once per registration.
    const auto watch_key = [&] {
      if (key != nullptr && key_changed.valid()) {
        ::RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, key_changed.get(), TRUE);
      }
    };
    watch_key();
    published_.first(read());

    // Without the event, stop_ fills both slots; the wait then reports the lowest signalled index,
    // 0, so index 1 never fires.
    const HANDLE waits[] = {stop_.get(), key_changed.valid() ? key_changed.get() : stop_.get()};
    for (bool running = true; running;) {
      // WAIT_OBJECT_0 + 2 means messages are queued, for QS_ALLINPUT; the last branch drains them
      // all.
      const DWORD woken = ::MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
      // WAIT_FAILED also ends the loop, since waiting again would fail at once and spin.
      if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
        running = false;
      } else if (woken == WAIT_OBJECT_0 + 1) {
        watch_key();  // each notification is for one change only
        published_.again(read());
      } else {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          ::TranslateMessage(&message);
          ::DispatchMessageW(&message);
        }
      }
    }
    if (key != nullptr) ::RegCloseKey(key);
    // The window is destroyed here because DestroyWindow works only on the thread that created it.
    if (window != nullptr) ::DestroyWindow(window);
  }

  static SystemLook read() { return SystemLook{high_contrast_on(), text_scale()}; }

  PublishedLook published_;
  windows::Handle stop_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SystemLookWatcher> watch_system_look(std::function<void()> changed) {
  return std::make_unique<WindowsLookWatcher>(std::move(changed));
}

}  // namespace platform

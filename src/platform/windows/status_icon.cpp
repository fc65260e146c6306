// The notification-area icon on Windows: Shell_NotifyIconW with a hidden window of its own that
// receives the clicks, on the icon's own thread. The window has no title, so it is never taken
// for the program's main window. An icon that the shell refuses (Explorer not ready yet at logon,
// or restarting) is offered again every two seconds until the shell takes it.

#include "platform/status_icon.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/windows/status_icon_shell.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KestrowStatusIcon";
constexpr UINT kIconMessage = WM_APP + 1;    // the shell's reports about the icon
constexpr UINT kLookMessage = WM_APP + 2;    // a new look waits in `next_look_`
constexpr UINT kNoticeMessage = WM_APP + 3;  // notifications wait in `notices_`
constexpr UINT kMenuMessage = WM_APP + 4;    // a new menu waits in `next_menu_`
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimer = 1;

// A colour bitmap with alpha and an empty mask make an icon the shell draws with the image's own
// transparency.
HICON icon_from_rgba(int width, int height, const std::vector<std::uint8_t>& rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  header.bV5Height = -height;  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    pixels[i + 0] = rgba[i + 2];  // the bitmap's order is blue, green, red, alpha
    pixels[i + 1] = rgba[i + 1];
    pixels[i + 2] = rgba[i + 0];
    pixels[i + 3] = rgba[i + 3];
  }
  const std::vector<std::uint8_t> empty_mask(
      static_cast<std::size_t>((width + 15) / 16 * 2) * static_cast<std::size_t>(height), 0);
  HBITMAP mask = ::CreateBitmap(width, height, 1, 1, empty_mask.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask != nullptr ? ::CreateIconIndirect(&info) : nullptr;
  ::DeleteObject(color);
  if (mask != nullptr) ::DeleteObject(mask);
  return icon;
}

class WindowsStatusIcon : public StatusIcon {
 public:
  WindowsStatusIcon(StatusIconContent content, std::function<void(StatusIconEvent)> on_event,
                    windows::StatusIconShell shell)
      : content_(std::move(content)), on_event_(std::move(on_event)), shell_(std::move(shell)) {
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    thread_ = std::thread([this, &created] { run(created); });
    // Waits for the window and the shell's answer to the icon, both quick: there is no bus to
    // wait for here.
    window_ = window.get();
  }

  ~WindowsStatusIcon() override {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  bool in_tray() const override { return in_tray_.load(); }

  void show_look(StatusIconLook look) override {
    {
      std::lock_guard lock(mutex_);
      next_look_ = std::move(look);
    }
    if (window_ != nullptr) ::PostMessageW(window_, kLookMessage, 0, 0);
  }

  void notify(std::string title, std::string text) override {
    {
      std::lock_guard lock(mutex_);
      notices_.push_back({std::move(title), std::move(text)});
    }
    if (window_ != nullptr) ::PostMessageW(window_, kNoticeMessage, 0, 0);
  }

  void show_menu(std::vector<StatusIconMenuItem> menu) override {
    {
      std::lock_guard lock(mutex_);
      next_menu_ = std::move(menu);
    }
    if (window_ != nullptr) ::PostMessageW(window_, kMenuMessage, 0, 0);
  }

 private:
  void run(std::promise<HWND>& created) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowsStatusIcon::procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class);  // already registered by an earlier icon: fine
    // A hidden top-level window rather than a message-only one: only top-level windows hear that
    // the taskbar was created again (after Explorer restarted) and can put the icon back.
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, this);
    if (window == nullptr) {
      created.set_value(nullptr);
      return;
    }
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    icon_ = icon_from_rgba(content_.icon_width, content_.icon_height, content_.icon_rgba);
    menu_ = build_menu(content_.menu);
    add_icon(window);
    created.set_value(window);  // `created` is gone after this

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (menu_ != nullptr) ::DestroyMenu(menu_);
    if (icon_ != nullptr) ::DestroyIcon(icon_);
  }

  // A popup menu of the entries, each submenu a popup of its own that goes with its parent.
  static HMENU build_menu(const std::vector<StatusIconMenuItem>& items) {
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    for (const auto& item : items) {
      if (item.separator) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      const std::wstring label = windows::wide_from_utf8(item.label);
      const UINT state = item.enabled ? MF_ENABLED : MF_GRAYED;
      if (item.children.empty()) {
        ::AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(item.id), label.c_str());
      } else if (HMENU submenu = build_menu(item.children)) {
        ::AppendMenuW(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(submenu), label.c_str());
      }
    }
    return menu;
  }

  void take_menu() {
    std::optional<std::vector<StatusIconMenuItem>> menu;
    {
      std::lock_guard lock(mutex_);
      menu.swap(next_menu_);
    }
    if (!menu) return;
    HMENU built = build_menu(*menu);
    if (built == nullptr) return;
    if (menu_ != nullptr) ::DestroyMenu(menu_);
    menu_ = built;
    content_.menu = std::move(*menu);
  }

  NOTIFYICONDATAW icon_data(HWND window) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon_;
    copy_text(content_.tooltip, data.szTip);
    return data;
  }

  void take_look(HWND window) {
    std::optional<StatusIconLook> look;
    {
      std::lock_guard lock(mutex_);
      look.swap(next_look_);
    }
    if (!look) return;
    content_.tooltip = std::move(look->tooltip);
    content_.icon_rgba = std::move(look->icon_rgba);
    content_.needs_attention = look->needs_attention;
    HICON icon = icon_from_rgba(content_.icon_width, content_.icon_height, content_.icon_rgba);
    if (icon != nullptr) {
      if (icon_ != nullptr) ::DestroyIcon(icon_);
      icon_ = icon;
    }
    // An icon the shell does not hold yet takes the new look when it is offered again.
    if (!in_tray_) return;
    NOTIFYICONDATAW data = icon_data(window);
    shell_.notify(NIM_MODIFY, data);
  }

  void show_notices(HWND window) {
    std::vector<std::pair<std::string, std::string>> notices;
    {
      std::lock_guard lock(mutex_);
      notices.swap(notices_);
    }
    // The balloon belongs to the icon: without one in the tray there is nothing to show it on.
    if (!in_tray_) return;
    for (const auto& [title, text] : notices) {
      NOTIFYICONDATAW data = icon_data(window);
      data.uFlags = NIF_INFO;
      data.dwInfoFlags = NIIF_INFO;
      copy_text(title, data.szInfoTitle);
      copy_text(text, data.szInfo);
      shell_.notify(NIM_MODIFY, data);
    }
  }

  // As much of the text as the field holds, always ended.
  template <std::size_t N>
  static void copy_text(const std::string& text, wchar_t (&field)[N]) {
    const std::wstring wide = windows::wide_from_utf8(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), length, field);
    field[length] = L'\0';
  }

  // Offers the icon to the shell; while the shell refuses it, the retry timer offers it again.
  void add_icon(HWND window) {
    NOTIFYICONDATAW data = icon_data(window);
    // A shell that was slow to answer may have taken an earlier offer after all; the icon is
    // then there to be modified, and adding it again would fail for ever.
    const bool added = shell_.notify(NIM_ADD, data) || shell_.notify(NIM_MODIFY, data);
    // The timer first: whoever sees the icon held also sees it no longer offered again.
    shell_.retry_timer(window, kRetryTimer,
                       added ? std::nullopt : std::optional<UINT>(shell_.retry_milliseconds));
    in_tray_ = added;
  }

  void remove_icon(HWND window) {
    shell_.retry_timer(window, kRetryTimer, std::nullopt);
    NOTIFYICONDATAW data = icon_data(window);
    shell_.notify(NIM_DELETE, data);
    in_tray_ = false;
  }

  void pop_up_menu(HWND window) {
    if (menu_ == nullptr) return;
    POINT at{};
    ::GetCursorPos(&at);
    // Without this the menu would not close when the user clicks elsewhere.
    ::SetForegroundWindow(window);
    const int chosen = static_cast<int>(::TrackPopupMenuEx(
        menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, window, nullptr));
    ::PostMessageW(window, WM_NULL, 0, 0);
    if (chosen != 0) on_event_(status_icon_event::MenuClicked{chosen});
  }

  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kIconMessage) {
      switch (LOWORD(lparam)) {
        case WM_LBUTTONUP:  // a click with the primary button, reported on release
          on_event_(status_icon_event::Activated{});
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          pop_up_menu(window);
          break;
        case NIN_BALLOONUSERCLICK:
          on_event_(status_icon_event::NoticeClicked{});
          break;
        default:
          break;
      }
      return 0;
    }
    // Explorer (re)started: its notification area is new and empty.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
      add_icon(window);
      return 0;
    }
    switch (message) {
      case WM_TIMER:
        if (wparam == kRetryTimer) add_icon(window);
        return 0;
      case kLookMessage:
        take_look(window);
        return 0;
      case kNoticeMessage:
        show_notices(window);
        return 0;
      case kMenuMessage:
        take_menu();
        return 0;
      case WM_CLOSE:
        remove_icon(window);
        ::DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsStatusIcon*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->handle(window, message, wparam, lparam);
  }

  StatusIconContent content_;  // used on the icon's thread only
  const std::function<void(StatusIconEvent)> on_event_;
  const windows::StatusIconShell shell_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HMENU menu_ = nullptr;
  UINT taskbar_created_ = 0;
  std::atomic<bool> in_tray_{false};
  std::mutex mutex_;  // guards what waits for the icon's thread
  std::optional<StatusIconLook> next_look_;
  std::vector<std::pair<std::string, std::string>> notices_;  // title and text
  std::optional<std::vector<StatusIconMenuItem>> next_menu_;
  std::thread thread_;  // started in the constructor, once everything it uses exists
};

}  // namespace

std::unique_ptr<StatusIcon> windows::create_status_icon(
    StatusIconContent content, std::function<void(StatusIconEvent)> on_event,
    StatusIconShell shell) {
  return std::make_unique<WindowsStatusIcon>(std::move(content), std::move(on_event),
                                             std::move(shell));
}

std::unique_ptr<StatusIcon> create_status_icon(StatusIconContent content,
                                               std::function<void(StatusIconEvent)> on_event) {
  return windows::create_status_icon(std::move(content), std::move(on_event), {});
}

}  // namespace platform

// The tray icon's popup menu on Windows: a right click on the icon pops up the menu described,
// with its submenu and its disabled entries, a new description replaces it, and the entry chosen
// reaches the program as a click. The shell is the test's own; the icon's window and the menu
// the system tracks are real.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/eventually.h"
#include "windows/test_shell.h"

namespace {

using namespace std::chrono_literals;
using platform::StatusIconMenuItem;

constexpr UINT kIconMessage = WM_APP + 1;  // as the icon's window hears from the shell

StatusIconMenuItem entry(int id, const char* label, bool enabled = true,
                         std::vector<StatusIconMenuItem> children = {}) {
  return StatusIconMenuItem{id, label, false, enabled, std::move(children)};
}

const std::vector<StatusIconMenuItem> kMenu{
    entry(1, "Open Kestrow"),
    entry(4, "Sync now"),
    entry(5, "Pause syncing", true,
          {entry(6, "For 1 hour"), entry(7, "For 8 hours"), entry(8, "Until tomorrow")}),
    entry(10, "Open saves folder", false),
    StatusIconMenuItem{2, "", true, true, {}},
    entry(3, "Quit")};

// The popup menu that this process shows, or none.
HWND open_popup() {
  struct Search {
    HWND found = nullptr;
  } search;
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (std::wstring(name) != L"#32768" || process != ::GetCurrentProcessId() ||
            !::IsWindowVisible(window)) {
          return TRUE;
        }
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The menu in one line: labels, "(off)" after a disabled one, a submenu in brackets.
std::string outline(HMENU menu) {
  std::string text;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    if (!text.empty()) text += " | ";
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      text += "---";
      continue;
    }
    char label[64] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(i), label, sizeof label, MF_BYPOSITION);
    text += label;
    if (state & (MF_GRAYED | MF_DISABLED)) text += " (off)";
    if (HMENU submenu = ::GetSubMenu(menu, i)) text += " [" + outline(submenu) + "]";
  }
  return text;
}

class WindowsTrayMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = platform::windows::create_status_icon(
        content(),
        [this](platform::StatusIconEvent event) {
          if (auto* click = std::get_if<platform::status_icon_event::MenuClicked>(&event)) {
            std::lock_guard lock(mutex_);
            clicks_.push_back(click->id);
          }
        },
        shell_.shell());
    ASSERT_TRUE(eventually([&] { return icon_->in_tray() && shell_.window() != nullptr; }, 30s));
  }

  static platform::StatusIconContent content() {
    platform::StatusIconContent content;
    content.tooltip = "Kestrow: 2 careers to sync";
    content.icon_width = 1;
    content.icon_height = 1;
    content.icon_rgba = {255, 0, 0, 255};
    content.menu = kMenu;
    return content;
  }

  // A right click on the icon; the popup it shows, once it is up.
  HWND right_click() {
    ::PostMessageW(shell_.window(), kIconMessage, 0, WM_RBUTTONUP);
    HWND popup = nullptr;
    eventually([&] { return (popup = open_popup()) != nullptr; }, 30s);
    return popup;
  }

  static std::string outline_of(HWND popup) {
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
    return menu == nullptr ? "" : outline(menu);
  }

  // Keys for the open menu, which the icon's thread reads while it tracks it.
  static void press(HWND popup, std::initializer_list<WPARAM> keys) {
    for (WPARAM key : keys) {
      ::PostMessageW(popup, WM_KEYDOWN, key, 0);
      ::PostMessageW(popup, WM_KEYUP, key, 0);
    }
  }

  std::vector<int> clicks() {
    std::lock_guard lock(mutex_);
    return clicks_;
  }

  TestShell shell_{true};  // takes the icon at once
  std::mutex mutex_;
  std::vector<int> clicks_;
  std::unique_ptr<platform::StatusIcon> icon_;
};

TEST_F(WindowsTrayMenu, TheMenuPopsUpWithItsSubmenuAndAChosenEntryIsAClick) {
  HWND popup = right_click();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(outline_of(popup),
            "Open Kestrow | Sync now | Pause syncing [For 1 hour | For 8 hours | Until tomorrow] "
            "| Open saves folder (off) | --- | Quit");
  // Down to "Sync now" and chosen.
  press(popup, {VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_TRUE(eventually([&] { return !clicks().empty(); }, 30s));
  EXPECT_EQ(clicks(), std::vector<int>{4});
  EXPECT_TRUE(eventually([&] { return open_popup() == nullptr; }, 30s));
}

TEST_F(WindowsTrayMenu, ANewDescriptionReplacesTheMenu) {
  std::vector<StatusIconMenuItem> paused = kMenu;
  paused[1].enabled = false;
  paused[2] = entry(9, "Resume syncing");
  paused[3].enabled = true;
  icon_->show_menu(paused);

  // The icon's thread takes the new menu before the click posted after it.
  HWND popup = right_click();
  ASSERT_NE(popup, nullptr);
  const std::string shown = outline_of(popup);
  press(popup, {VK_ESCAPE});
  EXPECT_TRUE(eventually([&] { return open_popup() == nullptr; }, 30s));
  EXPECT_EQ(shown,
            "Open Kestrow | Sync now (off) | Resume syncing | Open saves folder | --- | Quit");
  EXPECT_TRUE(clicks().empty());
}

}  // namespace

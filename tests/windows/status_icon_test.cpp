// The notification-area icon when the shell is not ready for it, as at logon before Explorer's
// notification area exists or while Explorer restarts: the icon is offered again until the shell
// takes it. The shell here is the test's own; the icon's window, timer and messages are real.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <variant>
#include <vector>

#include "support/eventually.h"
#include "windows/test_shell.h"

namespace {

using namespace std::chrono_literals;

platform::StatusIconContent content() {
  platform::StatusIconContent content;
  content.tooltip = "Kestrow: syncing your saves";
  content.icon_width = 1;
  content.icon_height = 1;
  content.icon_rgba = {255, 0, 0, 255};
  content.menu = {
      {1, "Open Kestrow", false, true, {}}, {0, "", true, true, {}}, {2, "Quit", false, true, {}}};
  return content;
}

TEST(WindowsTrayIcon, AnIconTheShellRefusedIsOfferedAgainUntilItIsTaken) {
  TestShell explorer;
  auto icon = platform::windows::create_status_icon(
      content(), [](platform::StatusIconEvent) {}, explorer.shell());
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->in_tray());
  // Refused again and again while the shell is not ready.
  EXPECT_TRUE(eventually([&] { return explorer.offers() >= 3; }, kSafetyLimit));
  EXPECT_FALSE(icon->in_tray());

  explorer.set_ready(true);
  EXPECT_TRUE(eventually([&] { return icon->in_tray(); }, kSafetyLimit));
  EXPECT_TRUE(explorer.holds());
  // Once taken, it is not offered any more: the timer that offered it again is stopped.
  EXPECT_FALSE(explorer.retrying());

  // Explorer restarts and is slow to take icons again: the icon comes back all the same.
  explorer.set_ready(false);
  explorer.restart();
  static const UINT taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_TRUE(::PostMessageW(explorer.window(), taskbar_created, 0, 0));
  EXPECT_TRUE(eventually([&] { return !icon->in_tray(); }, kSafetyLimit));
  explorer.set_ready(true);
  EXPECT_TRUE(eventually([&] { return icon->in_tray() && explorer.holds(); }, kSafetyLimit));

  icon.reset();  // removes the icon, stops and joins the icon's thread
  EXPECT_FALSE(explorer.holds());
}

TEST(WindowsTrayIcon, AnIconTheShellTookWithoutSayingSoCountsAsThere) {
  TestShell explorer;
  explorer.set_ready(true);
  // The shell took an earlier offer but answered too late: adding fails, modifying works.
  {
    NOTIFYICONDATAW data{};
    ASSERT_TRUE(explorer.shell().notify(NIM_ADD, data));
  }
  auto icon = platform::windows::create_status_icon(
      content(), [](platform::StatusIconEvent) {}, explorer.shell());
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->in_tray());
}

// A shell that takes the icon at once and keeps a copy of every change asked of it.
class RecordingShell {
 public:
  platform::windows::StatusIconShell shell() {
    platform::windows::StatusIconShell shell;
    shell.notify = [this](DWORD message, NOTIFYICONDATAW& data) {
      std::lock_guard lock(mutex_);
      if (message == NIM_MODIFY) modified_.push_back(data);
      if (message == NIM_ADD) added_ = data;
      return true;
    };
    return shell;
  }
  std::vector<NOTIFYICONDATAW> modified() const {
    std::lock_guard lock(mutex_);
    return modified_;
  }
  NOTIFYICONDATAW added() const {
    std::lock_guard lock(mutex_);
    return added_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<NOTIFYICONDATAW> modified_;
  NOTIFYICONDATAW added_{};
};

TEST(WindowsTrayIcon, ANewLookAndANotificationReachTheShellAndTheBalloonsClickIsReported) {
  RecordingShell explorer;
  std::atomic<int> balloon_clicks{0};
  auto icon = platform::windows::create_status_icon(
      content(),
      [&](platform::StatusIconEvent event) {
        if (std::holds_alternative<platform::status_icon_event::NoticeClicked>(event)) {
          ++balloon_clicks;
        }
      },
      explorer.shell());
  ASSERT_TRUE(icon->in_tray());
  const HICON first_icon = explorer.added().hIcon;

  icon->show_look({"Kestrow: sign in again", {255, 190, 0, 255}, true});
  ASSERT_TRUE(eventually([&] { return !explorer.modified().empty(); }, kSafetyLimit));
  const NOTIFYICONDATAW look = explorer.modified().front();
  EXPECT_TRUE(look.uFlags & NIF_TIP);
  EXPECT_TRUE(look.uFlags & NIF_ICON);
  EXPECT_FALSE(look.uFlags & NIF_INFO);
  EXPECT_STREQ(look.szTip, L"Kestrow: sign in again");
  EXPECT_NE(look.hIcon, nullptr);
  EXPECT_NE(look.hIcon, first_icon);
  EXPECT_EQ(look.uID, explorer.added().uID);

  icon->notify("Kestrow", "Kestrow signed you out. Open Kestrow to sign in again.");
  ASSERT_TRUE(eventually([&] { return explorer.modified().size() == 2; }, kSafetyLimit));
  const NOTIFYICONDATAW balloon = explorer.modified().back();
  EXPECT_TRUE(balloon.uFlags & NIF_INFO);
  EXPECT_STREQ(balloon.szInfoTitle, L"Kestrow");
  EXPECT_STREQ(balloon.szInfo, L"Kestrow signed you out. Open Kestrow to sign in again.");
  // The tooltip keeps its new text when the balloon goes up.
  EXPECT_STREQ(balloon.szTip, L"Kestrow: sign in again");

  // The shell reports a click on the balloon through the icon's own message.
  ASSERT_TRUE(
      ::PostMessageW(balloon.hWnd, balloon.uCallbackMessage, balloon.uID, NIN_BALLOONUSERCLICK));
  EXPECT_TRUE(eventually([&] { return balloon_clicks == 1; }, kSafetyLimit));
}

}  // namespace

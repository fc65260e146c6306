/*
 * Wraps the platform status icon and routes its events. The icon's own thread pushes each event
 * into a queue and wakes the GUI loop. run_handlers then drains that queue on the GUI thread
 * through handle_tray_event, which quits, reveals the window or returns a menu id. The returned
 * ids collect until take_commands hands them over. Look, menu and notifications go straight to the
 * platform icon, which does nothing once it is absent.
 */
#include "tray/tray_icon.h"

#include <utility>

#include "state/queue.h"

namespace {

platform::StatusIconContent tray_content(const TrayHost& host) {
  platform::StatusIconContent content;
  content.id = "kestrow";
  content.title = "Kestrow";
  content.tooltip = "Kestrow: syncing your saves";
  content.icon_width = host.icon_width;
  content.icon_height = host.icon_height;
  content.icon_rgba = host.icon_rgba;
  // As things stand before anything is known; the tray's watch shows the menu of the state.
  content.menu = tray_menu(TrayMenuState{});
  return content;
}

class StatusTray : public TrayIcon {
 public:
  explicit StatusTray(TrayHost host) : host_(std::move(host)) {
    auto [sender, receiver] = make_queue<platform::StatusIconEvent>();
    events_ = std::move(receiver);
    // The icon's thread only queues the click and wakes the GUI loop, which runs the handler.
    icon_ = platform::create_status_icon(
        tray_content(host_),
        [sender = std::move(sender), ui = host_.ui](platform::StatusIconEvent event) {
          sender.send(std::move(event));
          if (ui) ui->request_repaint();
        });
  }

  bool in_tray() const override { return icon_ && icon_->in_tray(); }

  void run_handlers() override {
    while (auto event = events_.try_receive()) {
      if (auto command = handle_tray_event(*event, host_)) commands_.push_back(*command);
    }
  }

  std::vector<int> take_commands() override { return std::exchange(commands_, {}); }

  void show_menu(const std::vector<platform::StatusIconMenuItem>& menu) override {
    if (icon_) icon_->show_menu(menu);
  }

  void show(const TrayLook& look) override {
    if (!icon_) return;
    // Without an attention picture, an Attention mood falls back to the plain icon and clears the
    // attention flag.
    const bool attention = look.mood == TrayMood::Attention && !host_.attention_rgba.empty();
    icon_->show_look(platform::StatusIconLook{
        look.tooltip, attention ? host_.attention_rgba : host_.icon_rgba, attention});
  }

  void notify(const std::string& text) override {
    if (icon_) icon_->notify("Kestrow", text);
  }

 private:
  TrayHost host_;
  Receiver<platform::StatusIconEvent> events_;
  std::vector<int> commands_;
  std::unique_ptr<platform::StatusIcon> icon_;  // last: its thread stops before the rest goes
};

}  // namespace

std::optional<int> handle_tray_event(const platform::StatusIconEvent& event, TrayHost& host) {
  if (const auto* click = std::get_if<platform::status_icon_event::MenuClicked>(&event)) {
    if (click->id == kTrayQuit) {
      if (host.quit) host.quit();
      return std::nullopt;
    }
    // Any menu id other than Open goes back as a command for the caller; Open and every event that
    // is not a menu click fall through to reveal the window.
    if (click->id != kTrayOpen) return click->id;
  }
  // host.ui is dereferenced in both branches, so every host that gets events must carry one.
  if (host.window) {
    reveal_window(*host.window, *host.ui);
  } else {
    host.ui->request_repaint();
  }
  return std::nullopt;
}

std::unique_ptr<TrayIcon> create_tray(TrayHost host) {
  return std::make_unique<StatusTray>(std::move(host));
}

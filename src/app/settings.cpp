// The settings window: the games folders, what to sync, the program's own switches and the
// connected account. Every switch edits the settings in the shared state; the frame update saves
// them once at the end of a frame in which one changed.

#include <algorithm>

#include "api/account.h"
#include "api/base_url.h"
#include "app/screens.h"
#include "app/widgets.h"
#include "config/data_dir.h"
#include "platform/text.h"

namespace {

// The window's content is exactly this wide; long paths wrap inside it.
constexpr float kWidth = 480;

void folders_section(AppState& state, App& app, SettingsResult& result) {
  ui::section_heading("Saves folders");
  Config& config = state.config;
  if (state.folders.empty()) ui::label("No Football Manager folder found", text_style::weak());
  for (const auto& folder : state.folders) {
    ui::label_wrapped(platform::path_to_text(folder), text_style::weak(), kWidth);
  }
  // The user's own folder is scanned with the discovered ones but is never among them; it is
  // shown here unless it is one of them already.
  if (config.games_dir && std::find(state.folders.begin(), state.folders.end(),
                                    *config.games_dir) == state.folders.end()) {
    ui::label_wrapped(platform::path_to_text(*config.games_dir), text_style::weak(), kWidth);
  }

  const ButtonSpec pick =
      ui::plain_button(config.games_dir ? "Change my folder…" : "Add a folder…");
  const ButtonSpec remove = ui::plain_button("Remove");
  ui::Row row(ImGui::GetFrameHeight());
  row.next(ui::button_size(pick));
  // The picker waits for the user on the errands' thread while the window keeps drawing; one
  // open at a time.
  if (ui::add_button(pick, !app.errands.busy())) {
    // Kept by the App, so that signing out or quitting can take the dialog down.
    app.open_picker = std::make_shared<platform::FolderPickerAbandon>();
    app.errands.run([pick_folder = app.services.pick_folder, abandon = app.open_picker,
                     shared = app.state, writer = &app.config_writer, wake = app.wake_scan,
                     ui = app.ui] {
      auto folder = pick_folder(*abandon);
      if (!folder) return;  // cancelled, or no picker could be shown: nothing changes
      auto state = shared->lock();
      state->config.games_dir = std::move(*folder);
      writer->save(state->config);
      state.unlock();
      wake.send(WakeUp{});
      if (ui) ui->state_changed();
    });
  }
  if (config.games_dir) {
    row.next(ui::button_size(remove));
    if (ui::add_button(remove)) {
      config.games_dir.reset();
      result.changed = true;
      app.wake_scan.send(WakeUp{});
    }
  }
}

void sync_section(AppState& state, App& app, SettingsResult& result) {
  ui::section_heading("What to sync");
  Config& config = state.config;
  const std::string host = host_of_url(config.base_url);
  if (ui::checkbox("Sync my career card", &config.sync_personal,
                   "Club, date, trophies, stats → your profile on " + host +
                       ". Never your manager's name or birth date.")) {
    result.changed = true;
  }
  if (ui::checkbox("Contribute anonymous stats", &config.contribute_anonymous,
                   "Counts, versions, clubs and nations for community stats. Nothing that "
                   "identifies you.")) {
    result.changed = true;
  }
  bool auto_sync = config.auto_sync;
  if (ui::checkbox("Auto-sync when a save changes", &auto_sync)) {
    if (!auto_sync || config.consent_shown) {
      config.auto_sync = auto_sync;
      result.changed = true;
      app.wake_scan.send(WakeUp{});
    } else {
      // Turned on before the first consent: the consent window asks, and turns it on if agreed.
      app.consent_request = consent::EnableAutoSync{};
    }
  }
}

void app_section(AppState& state, App& app, SettingsResult& result) {
  ui::section_heading("App");
  Config& config = state.config;
  bool start = config.start_with_windows;
  if (ui::checkbox("Start with Windows (in the tray)", &start)) {
    // Writing the entry touches the disk (or the registry): it happens on the errands' thread,
    // and the box shows the change once the entry has been written.
    app.errands.run([set_start = app.services.set_start_with_system, start, shared = app.state,
                     writer = &app.config_writer, ui = app.ui] {
      const auto failure = set_start(start);
      auto state = shared->lock();
      if (failure) {
        state->sync_message = "Couldn't change startup: " + *failure;
      } else {
        state->config.start_with_windows = start;
        writer->save(state->config);
      }
      state.unlock();
      if (ui) ui->state_changed();
    });
  }
  if (ui::checkbox("Closing the window keeps it in the tray", &config.close_to_tray,
                   "Auto-sync keeps working in the background. Quit from the tray icon.")) {
    result.changed = true;
  }
  if (ui::checkbox("Tell me when something needs my attention", &config.notify_problems)) {
    result.changed = true;
  }
  // The log a user may be asked to send lives in the data folder. Starting the file manager may
  // take a while: it happens on the errands' thread.
  if (ui::link("Open the log folder", text_style::coloured(colours().weak_text))) {
    app.errands.run([open = app.services.open_folder, folder = data_dir()] { open(folder); });
  }
}

void account_section(const AppState& state, SettingsResult& result) {
  if (!state.account) return;
  ui::section_heading("Account");
  const std::string text = "Connected as @" + account_facts(*state.account).username;
  const ButtonSpec disconnect = ui::plain_button("Disconnect");
  ui::Row row(ImGui::GetFrameHeight());
  row.next(ui::text_size(text));
  ui::label(text);
  row.next(ui::button_size(disconnect));
  if (ui::add_button(disconnect)) result.disconnect = true;
}

}  // namespace

SettingsResult show_settings(AppState& state, App& app) {
  SettingsResult result;
  ui::label("Settings", text_style::strong(text_style::heading()));
  folders_section(state, app, result);
  sync_section(state, app, result);
  app_section(state, app, result);
  account_section(state, result);
  ui::space(14);
  const ButtonSpec done = ui::accent_button("Done");
  ui::Row row(ImGui::GetFrameHeight());
  row.next_from_right(ui::button_size(done));
  if (ui::add_button(done)) result.done = true;
  return result;
}

#include "app/tray_commands.h"

#include <string>

#include "app/request_sync.h"
#include "log/log.h"
#include "state/careers.h"
#include "tray/tray_menu.h"

namespace {

// The settings changed: written off the GUI thread, the jobs look again at once, and the tray
// and the window read the state again.
void settings_changed(App& app, AppState& state) {
  app.config_writer.save(state.config);
  app.wake_scan.send(WakeUp{});
  if (app.ui) app.ui->state_changed();
}

void open_saves_folder(App& app, const AppState& state) {
  // Whether the folders exist is asked on the errands' thread, never in a frame.
  app.errands.run(
      [open = app.services.open_folder, chosen = state.config.games_dir, found = state.folders] {
        if (auto folder = saves_folder_to_open(chosen, found)) open(*folder);
      });
}

}  // namespace

void run_tray_command(App& app, int command) {
  auto state = app.state->lock();
  switch (command) {
    case kTraySyncNow:
      sync_now(app, *state);
      break;
    case kTrayPauseHour:
      set_pause(app, *state, PauseLength::OneHour);
      break;
    case kTrayPauseEightHours:
      set_pause(app, *state, PauseLength::EightHours);
      break;
    case kTrayPauseUntilTomorrow:
      set_pause(app, *state, PauseLength::UntilTomorrow);
      break;
    case kTrayResume:
      set_pause(app, *state, std::nullopt);
      break;
    case kTrayOpenSavesFolder:
      open_saves_folder(app, *state);
      break;
    default:
      break;
  }
}

void sync_now(App& app, AppState& state) {
  if (state.config.paused_until) set_pause(app, state, std::nullopt);
  if (!state.account) return;  // signed out since the menu was drawn
  std::vector<std::filesystem::path> paths;
  for (const SaveFile& save : careers_to_sync(career_inputs(state)))
    paths.push_back(save.path);
  if (paths.empty()) return;
  log_event(LogLevel::Info, "sync now: " + std::to_string(paths.size()) + " careers");
  request_sync(app, state, paths);
  // The consent screen asks before anything is sent; it is in the window.
  if (!state.config.consent_shown && app.window && app.ui) reveal_window(*app.window, *app.ui);
}

void set_pause(App& app, AppState& state, std::optional<PauseLength> length) {
  if (length) {
    const std::uint64_t until = pause_end(*length, app.services.time.wall_seconds());
    state.config.paused_until = until;
    log_event(LogLevel::Info, "syncing paused until " + std::to_string(until));
  } else {
    state.config.paused_until.reset();
    log_event(LogLevel::Info, "syncing resumed");
  }
  settings_changed(app, state);
}

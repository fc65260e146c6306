#pragma once
// What the tray menu's commands do: sync now, pause syncing for a while or resume it, open the
// saves folder. Run on the GUI thread between frames, each with the state locked for its change;
// nothing here waits for the disk.

#include <optional>

#include "app/app.h"
#include "state/pause.h"

// Acts on one command of the tray's menu (`TrayMenuId`); others are ignored.
void run_tray_command(App& app, int command);

// Syncs every career whose latest save is newer than its last sync, at once: no wait for the save
// to settle nor after a failure. Ends a pause. Without the player's consent the window opens on
// the consent screen first.
void sync_now(App& app, AppState& state);

// Pauses syncing for that long, or ends a pause (none); kept in the settings.
void set_pause(App& app, AppState& state, std::optional<PauseLength> length);

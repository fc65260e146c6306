#pragma once
// The screens the frame update places in its panels and windows. Each runs inside the frame
// with the locked state and never locks it itself.

#include "app/app.h"
#include "state/app_state.h"

// The bar along the top: logo lockup, settings glyph, account link and e-mail warning.
void show_top_bar(AppState& state, App& app);

// The banner under the top bar while a newer release is offered (works on a copy of it).
void show_update_banner(AppState& state, App& app, const UpdateInfo& update);

// The central panel: the sign-in screen while no account is known, else the careers.
void show_home(AppState& state, App& app);
void show_sign_in(AppState& state, App& app);
// Ends a pasted token's store once its errand has answered (the errand has already published the
// outcome in the state): the field is emptied when the token was stored. Runs in every frame,
// drawn or hidden.
void finish_token_store(App& app);

// What the settings window reports for one frame.
struct SettingsResult {
  bool changed = false;     // a setting of `config` was changed
  bool disconnect = false;  // "Disconnect" was clicked
  bool done = false;        // "Done" was clicked
};
SettingsResult show_settings(AppState& state, App& app);

enum class ConsentAnswer { None, Accept, Decline };
ConsentAnswer show_consent(const Config& config);

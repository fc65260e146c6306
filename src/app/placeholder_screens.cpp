// Screens that are not drawn yet show their name, so that the routing around them can be seen
// and tested; each moves to its own file when it is built.

#include "app/screens.h"
#include "app/widgets.h"

void show_home(AppState& state, App& app) {
  if (!state.account) {
    ui::space(40);
    show_sign_in(state, app);
    return;
  }
  ui::label("Home");
}

void show_sign_in(AppState&, App&) {
  ui::label("Sign-in");
}

SettingsResult show_settings(AppState&, App&) {
  ui::label("Settings");
  return {};
}

ConsentAnswer show_consent(const Config&) {
  ui::label("Consent");
  return ConsentAnswer::None;
}

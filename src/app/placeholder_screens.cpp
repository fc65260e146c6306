// Screens that are not drawn yet show their name, so that the routing around them can be seen
// and tested; each moves to its own file when it is built.

#include "app/screens.h"
#include "app/widgets.h"

SettingsResult show_settings(AppState&, App&) {
  ui::label("Settings");
  return {};
}

ConsentAnswer show_consent(const Config&) {
  ui::label("Consent");
  return ConsentAnswer::None;
}

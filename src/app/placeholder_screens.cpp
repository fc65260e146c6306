// Screens that are not drawn yet show their name, so that the routing around them can be seen
// and tested; each moves to its own file when it is built.

#include "app/screens.h"
#include "app/widgets.h"

void show_update_banner(AppState&, App&, const UpdateInfo&) {
  ui::label("Update banner");
}

#include "app/disconnect.h"

#include "api/token_store.h"
#include "app/shutdown.h"
#include "config/service_sign_out.h"

void disconnect(App& app, AppState& state) {
  // A folder dialog still open would keep the token's removal waiting behind it.
  abandon_folder_picker(app);
  sign_out(state, std::nullopt);
  app.errands.run([] {
    delete_token();
    forget_service_sign_out();
  });
  app.jobs.send(job::Configure{state.config.base_url, std::nullopt});
  if (app.ui) app.ui->state_changed();  // the tray reads the state again
}

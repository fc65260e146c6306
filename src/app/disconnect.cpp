#include "app/disconnect.h"

#include "api/token_store.h"

void disconnect(App& app, AppState& state) {
  sign_out(state, std::nullopt);
  app.errands.run([] { delete_token(); });
  app.jobs.send(job::Configure{state.config.base_url, std::nullopt});
}

#include "state/app_state.h"

#include "api/token_store.h"

void sign_out(AppState& state, std::optional<std::string> message) {
  delete_token();
  state.token.reset();
  state.account.reset();
  state.error = std::move(message);
}

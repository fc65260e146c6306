#include "state/app_state.h"

void sign_out(AppState& state, std::optional<std::string> message) {
  state.token.reset();
  state.account.reset();
  state.account_retry.reset();
  state.error = std::move(message);
}

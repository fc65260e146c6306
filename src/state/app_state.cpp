#include "state/app_state.h"

#include "log/log.h"

void sign_out(AppState& state, std::optional<std::string> message) {
  log_event(LogLevel::Info,
            "signed out" + (message ? ": " + *message : std::string(" by the user")));
  state.token.reset();
  state.account.reset();
  state.account_retry.reset();
  state.signed_out_by_service = message.has_value();
  state.error = std::move(message);
}

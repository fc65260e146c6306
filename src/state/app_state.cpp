/*
 * Changes to the shared AppState that touch several of its fields at once: signing out, and
 * cutting every running retry wait short after a wake.
 */
#include "state/app_state.h"

#include "log/log.h"

void sign_out(AppState& state, std::optional<std::string> message) {
  log_event(LogLevel::Info,
            "signed out" + (message ? ": " + *message : std::string(" by the user")));
  state.token.reset();
  state.account.reset();
  // A pending account retry is dropped so that no look-up is asked for once signed out.
  state.account_retry.reset();
  state.signed_out_by_service = message.has_value();
  state.error = std::move(message);
}

void bring_waits_forward(AppState& state, const TimeSource& time) {
  if (state.account_retry) bring_forward(*state.account_retry, time);
  for (auto& [path, wait] : state.summary_retry)
    bring_forward(wait.backoff, time);
  for (auto& [path, wait] : state.sync_retry)
    bring_forward(wait.backoff, time);
}

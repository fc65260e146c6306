#include "worker/sign_in_job.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/json_read.h"
#include "api/parse_reply.h"
#include "api/token_store.h"
#include "config/service_sign_out.h"
#include "log/log.h"
#include "platform/computer_name.h"
#include "platform/text.h"
#include "state/job_requests.h"
#include "worker/device_replies.h"

namespace {

using nlohmann::json;
using std::chrono::seconds;

constexpr std::size_t kMaxDeviceNameChars = 60;
// The longest wait before asking a busy service for a code again, whatever it announces.
constexpr std::uint64_t kMaxStartRetrySeconds = 120;
// After "Couldn't start sign-in: ", when the service is still busy after the wait.
constexpr const char* kStillBusyText = "Too many requests. Click \"Sign in\" to try again later.";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first `count` characters of valid UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      ++i;
  }
  return text.substr(0, i);
}

void tell_state_changed(const UiContextPtr& ui) {
  if (ui) ui->state_changed();
}

// Whether this job's sign-in is still the one on screen (not cancelled, not superseded).
bool still_current(SharedState& shared, const std::string& user_code) {
  auto state = shared.lock();
  return state->sign_in && state->sign_in->user_code == user_code;
}

}  // namespace

std::string device_name(const std::optional<std::string>& computer_name) {
  if (!computer_name || !platform::is_valid_utf8(*computer_name)) return "Windows PC";
  const std::string& raw = *computer_name;
  const auto first = std::find_if_not(raw.begin(), raw.end(), is_space);
  const auto last = std::find_if_not(raw.rbegin(), raw.rend(), is_space).base();
  if (first >= last) return "Windows PC";
  return first_chars(std::string(first, last), kMaxDeviceNameChars);
}

void fail_sign_in(SharedState& shared, UiContext* ui, std::string text) {
  log_event(LogLevel::Error, "sign-in failed: " + text);
  auto state = shared.lock();
  state->sign_in.reset();
  state->error = kept_error_text(text);
  if (ui) ui->state_changed();
}

void run_sign_in_job(SignInJob job) {
  SharedState& shared = *job.state;
  const auto fail = [&](std::string text) {
    // Closing is not a failure the user should read about.
    if (!stopping(job.stop)) fail_sign_in(shared, job.ui.get(), std::move(text));
  };
  HttpSettings http;
  if (job.stop) http.cancel = job.stop->flag();
  ApiClient client(job.base_url, std::nullopt, http);

  // Starting: ask the service for a code. A busy service is asked once more after the wait it
  // gives, counted down on the screen; busy again, the player may try later.
  const std::string start_prefix = "Couldn't start sign-in: ";
  const json start_body{{"device_name", device_name(platform::computer_name())}};
  auto start = client.post_json("/api/v1/device/start", start_body);
  if (const auto* busy = std::get_if<JsonReply>(&start); busy != nullptr && busy->status == 429) {
    const std::uint64_t wait =
        std::clamp<std::uint64_t>(retry_after_seconds(busy->retry_after), 1, kMaxStartRetrySeconds);
    std::string countdown;
    // Cancelled while waiting: the countdown goes with the attempt.
    const auto cancelled = [&](AppState& state) {
      if (state.sign_in) return false;
      if (state.error == countdown) state.error.reset();
      return true;
    };
    for (std::uint64_t left = wait; left > 0; --left) {
      {
        auto state = shared.lock();
        if (cancelled(*state)) return tell_state_changed(job.ui);
        countdown = start_prefix + display_text(ApiError::rate_limited(left));
        state->error = countdown;
      }
      tell_state_changed(job.ui);
      job.time.sleep(seconds(1));
      if (stopping(job.stop)) return;
    }
    {
      auto state = shared.lock();
      if (cancelled(*state)) return tell_state_changed(job.ui);
      state->error.reset();
    }
    tell_state_changed(job.ui);
    start = client.post_json("/api/v1/device/start", start_body);
    if (const auto* again = std::get_if<JsonReply>(&start);
        again != nullptr && again->status == 429) {
      return fail(start_prefix + kStillBusyText);
    }
  }
  if (auto* error = std::get_if<ApiError>(&start)) return fail(start_prefix + display_text(*error));
  auto started = read_device_start(std::get<JsonReply>(start), client.base_url());
  if (auto* why = std::get_if<std::string>(&started)) return fail(start_prefix + *why);
  const DeviceCode& code = std::get<DeviceCode>(started);
  log_event(LogLevel::Info, "sign-in: waiting for the user to approve the device");
  const auto deadline = job.time.monotonic() + seconds(code.expires_in);

  {
    auto state = shared.lock();
    if (!state->sign_in) return;  // cancelled while the code was on its way
    state->error.reset();
    state->sign_in = PendingSignIn{code.user_code, code.page, false};
  }
  // The page is opened from here rather than by a frame, so that it opens while the window is
  // hidden too; the lock is not held while the browser starts.
  if (job.ui && !stopping(job.stop)) {
    job.ui->open_url(code.page);
    auto state = shared.lock();
    if (state->sign_in && state->sign_in->user_code == code.user_code) {
      state->sign_in->browser_opened = true;
    }
  }
  tell_state_changed(job.ui);

  // Waiting for the user.
  std::string token;
  for (;;) {
    job.time.sleep(seconds(code.interval));
    if (stopping(job.stop) || !still_current(shared, code.user_code)) return;
    if (job.time.monotonic() > deadline) {
      return fail("The sign-in expired. Click \"Sign in\" to try again.");
    }
    auto poll = client.post_json("/api/v1/device/poll", json{{"device_code", code.device_code}});
    if (std::holds_alternative<ApiError>(poll)) continue;  // the network may come back
    PollOutcome outcome = read_device_poll(std::get<JsonReply>(poll));
    if (auto* given = std::get_if<poll_outcome::Token>(&outcome)) {
      token = std::move(given->token);
      break;
    }
    if (auto* ended = std::get_if<poll_outcome::Ended>(&outcome)) return fail(ended->message);
    if (std::holds_alternative<poll_outcome::SlowDown>(outcome)) {
      job.time.sleep(seconds(std::clamp<std::uint64_t>(kSlowDownSeconds, 1, 30)));
    }
  }

  if (stopping(job.stop)) return;
  if (auto problem = store_token(token)) return fail("Couldn't store the sign-in: " + *problem);
  forget_service_sign_out();

  log_event(LogLevel::Info, "signed in (device sign-in)");
  auto state = shared.lock();
  state->sign_in.reset();
  hand_over_token(*state, job.jobs, job.base_url, token);
  tell_state_changed(job.ui);
}

std::thread start_sign_in_job(SignInJob job) {
  return std::thread(run_sign_in_job, std::move(job));
}

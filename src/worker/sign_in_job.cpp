#include "worker/sign_in_job.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/json_read.h"
#include "api/token_store.h"
#include "platform/computer_name.h"
#include "platform/text.h"

namespace {

using nlohmann::json;
using std::chrono::seconds;

constexpr std::size_t kMaxDeviceNameChars = 60;
constexpr std::uint64_t kDefaultInterval = 2;
constexpr std::uint64_t kDefaultExpiry = 600;
// Longer announced lifetimes are cut to this, which keeps the deadline representable.
constexpr std::uint64_t kMaxExpiry = 7 * 24 * 3600;
constexpr std::uint64_t kSlowDownSeconds = 10;

const std::string kTryAgain = " to try again.";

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

void repaint(const UiContextPtr& ui) {
  if (ui) ui->request_repaint();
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
  auto state = shared.lock();
  state->sign_in.reset();
  state->error = std::move(text);
  if (ui) ui->request_repaint();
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

  // Starting: ask the service for a code.
  const std::string start_prefix = "Couldn't start sign-in: ";
  auto start = client.post_json("/api/v1/device/start",
                                json{{"device_name", device_name(platform::computer_name())}});
  if (auto* error = std::get_if<ApiError>(&start)) return fail(start_prefix + display_text(*error));
  const JsonReply& reply = std::get<JsonReply>(start);
  if (reply.status == 429) return fail(start_prefix + display_text(ApiError::rate_limited(30)));
  if (reply.status != 200) {
    return fail(start_prefix +
                display_text(ApiError::server("HTTP " + std::to_string(reply.status))));
  }
  const auto device_code = json_read::text(reply.body, "device_code");
  const auto user_code = json_read::text(reply.body, "user_code");
  const auto page = json_read::text(reply.body, "verification_uri_complete");
  if (!device_code || !user_code || !page) {
    return fail(start_prefix + "unexpected reply from the server");
  }
  const std::uint64_t interval = std::clamp<std::uint64_t>(
      json_read::integer(reply.body, "interval").value_or(kDefaultInterval), 1, 10);
  const std::uint64_t expiry =
      std::min(json_read::integer(reply.body, "expires_in").value_or(kDefaultExpiry), kMaxExpiry);
  const auto deadline = job.time.monotonic() + seconds(expiry);

  {
    auto state = shared.lock();
    if (!state->sign_in) return;  // cancelled while the code was on its way
    state->error.reset();
    state->sign_in = PendingSignIn{*user_code, *page, false};
  }
  repaint(job.ui);

  // Waiting for the user.
  std::string token;
  for (;;) {
    job.time.sleep(seconds(interval));
    if (stopping(job.stop) || !still_current(shared, *user_code)) return;
    if (job.time.monotonic() > deadline) {
      return fail("The sign-in expired. Click \"Sign in\"" + kTryAgain);
    }
    auto poll = client.post_json("/api/v1/device/poll", json{{"device_code", *device_code}});
    if (std::holds_alternative<ApiError>(poll)) continue;  // the network may come back
    const JsonReply& answer = std::get<JsonReply>(poll);
    if (answer.status == 200) {
      auto given = json_read::text(answer.body, "token");
      // An empty token would sign in with nothing; it counts as none.
      if (!given || given->empty()) {
        return fail("Sign-in failed: " + display_text(ApiError::server("no token")));
      }
      token = std::move(*given);
      break;
    }
    if (answer.status == 202) continue;
    if (answer.status == 404 || answer.status == 410) {
      return fail("Sign-in was cancelled or expired. Click \"Sign in\"" + kTryAgain);
    }
    if (answer.status == 429) {
      job.time.sleep(seconds(std::clamp<std::uint64_t>(kSlowDownSeconds, 1, 30)));
      continue;
    }
    return fail("Sign-in failed: " +
                display_text(ApiError::server("HTTP " + std::to_string(answer.status))));
  }

  if (stopping(job.stop)) return;
  if (auto problem = store_token(token)) return fail("Couldn't store the sign-in: " + *problem);

  auto state = shared.lock();
  state->sign_in.reset();
  state->token = token;
  state->error.reset();
  job.jobs.send(job::Configure{job.base_url, token});
  job.jobs.send(job::RefreshAccount{});
  repaint(job.ui);
}

std::thread start_sign_in_job(SignInJob job) {
  return std::thread(run_sign_in_job, std::move(job));
}

/*
 * Checks the service for a newer release on a timer. `run_update_check_job` waits a random first
 * delay, then loops on `check_for_update`, which turns the reply into an `UpdateInfo` through
 * `newer_release` and stores it with `record_release` under the state lock. The failure, or its
 * absence, picks the next wait.
 */
#include "update/update_check.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "api/api_client.h"
#include "api/json_read.h"
#include "log/log.h"
#include "state/backoff.h"
#include "update/version.h"

namespace {

std::string lower_case(std::string text) {
  // Each character goes through unsigned char, since std::tolower of a negative char is undefined.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void repaint(const UiContextPtr& ui) {
  if (ui) ui->state_changed();
}

}  // namespace

std::optional<UpdateInfo> newer_release(const nlohmann::json& reply, std::string_view base_url,
                                        bool offer_installer) {
  auto version = json_read::text(reply, "version");
  if (!version || !is_newer(*version)) return std::nullopt;
  UpdateInfo release;
  release.version = std::move(*version);  // as received: it names the installer's file
  // A reply without a page falls back to the service's "/download" address.
  release.page = json_read::text(reply, "page").value_or(std::string(base_url) + "/download");
  const nlohmann::json* windows = json_read::member(reply, "windows");
  // A download is offered only when asked for and when both url and sha256 are present; otherwise
  // it stays empty and `start_update` opens the page instead.
  if (offer_installer && windows != nullptr) {
    auto url = json_read::text(*windows, "url");
    auto sha256 = json_read::text(*windows, "sha256");
    if (url && sha256) release.download = UpdateDownload{std::move(*url), lower_case(*sha256)};
  }
  release.stage = update_stage::Idle{};
  return release;
}

void record_release(AppState& state, UpdateInfo release) {
  // A re-announced version keeps its entry, so its stage (Downloading, Failed, Handed over) is not
  // reset to Idle by a later check.
  if (state.update && state.update->version == release.version) return;
  state.update = std::move(release);
}

std::optional<ApiError> check_for_update(const UpdateCheckJob& job) {
  HttpSettings http;
  if (job.stop) http.cancel = job.stop->flag();
  ApiClient client(job.base_url, std::nullopt, http);
  const auto reply = client.get_json("/api/v1/app/latest");
  if (const auto* error = std::get_if<ApiError>(&reply)) {
    // Silent for the user; the next check tries again.
    if (!stopping(job.stop))
      log_event(LogLevel::Error, "update check failed: " + display_text(*error));
    return *error;
  }
  auto release =
      newer_release(std::get<nlohmann::json>(reply), client.base_url(), job.offer_installer);
  log_event(LogLevel::Info, release ? "update check: version " + release->version + " is available"
                                    : "update check: this version is the latest");
  // The lock lives only for this statement, so it is released before the repaint.
  if (release) record_release(*job.state->lock(), std::move(*release));
  repaint(job.ui);
  return std::nullopt;
}

std::chrono::milliseconds first_update_check_wait(const TimeSource& time) {
  return draw_duration(time, std::chrono::milliseconds(0), kFirstUpdateCheckSpread);
}

std::chrono::milliseconds next_update_check_wait(const std::optional<ApiError>& failure,
                                                 const TimeSource& time) {
  if (!failure) {
    // The wait is spread around the interval; for an interval of 10 hours it falls between 9 and
    // 11 hours.
    return draw_duration(time, kUpdateCheckInterval * 9 / 10, kUpdateCheckInterval * 11 / 10);
  }
  std::chrono::milliseconds wait =
      draw_duration(time, kFailedUpdateCheckLow, kFailedUpdateCheckHigh);
  if (const auto asked = announced_wait(*failure)) {
    // A wait the service announced can only lengthen the drawn one, never shorten it.
    wait = std::max(wait, retry_after_wait(*asked, time));
  }
  return wait;
}

void run_update_check_job(UpdateCheckJob job) {
  job.time.sleep(first_update_check_wait(job.time));
  while (!stopping(job.stop)) {
    const auto failure = check_for_update(job);
    // Checked again after the request, so a closing program does not start another sleep.
    if (stopping(job.stop)) return;
    job.time.sleep(next_update_check_wait(failure, job.time));
  }
}

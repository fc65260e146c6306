#pragma once
// The update check: asks the service soon after start and then about every six hours whether a
// newer release of the program exists, and records it in `update` for the banner. It is silent: a
// failed check shows nothing and is made again after a shorter wait. Every copy of the program
// checks, so each wait is drawn at random: the copies started by one morning's logons do not ask
// in the same second, then or six hours later. Takes the state lock only to record.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "platform/installer.h"
#include "state/app_state.h"
#include "state/stop_signal.h"
#include "state/time_source.h"
#include "state/ui_context.h"

inline constexpr std::chrono::seconds kUpdateCheckInterval{21'600};
// The first check comes within this long of the start.
inline constexpr std::chrono::seconds kFirstUpdateCheckSpread{60};
// A failed check is made again after a wait drawn from this span.
inline constexpr std::chrono::minutes kFailedUpdateCheckLow{5};
inline constexpr std::chrono::minutes kFailedUpdateCheckHigh{30};

struct UpdateCheckJob {
  std::string base_url;
  SharedStatePtr state;
  UiContextPtr ui;  // may be empty where nothing is drawn
  TimeSource time = system_time_source();
  StopSignalPtr stop;  // the program is closing: the sleep ends and the job returns
  // Whether the announced Windows installer may be offered here; only where the system can judge
  // its signature. Otherwise the release page is all there is.
  bool offer_installer = platform::can_verify_installer_signatures();
};

// What an announcement offers, when it names a version newer than this program; `base_url` is
// the client's (trimmed), for the built-in download page. The stage is Idle.
std::optional<UpdateInfo> newer_release(const nlohmann::json& reply, std::string_view base_url,
                                        bool offer_installer);

// Records a newer release. The same version text already recorded keeps its record and stage
// (a download may be under way); a different one replaces it and starts again from Idle.
void record_release(AppState& state, UpdateInfo release);

// One check: asks the service and records what it offers; the failure, when it failed.
std::optional<ApiError> check_for_update(const UpdateCheckJob& job);

// The wait before the first check: uniform(0, 60 s).
std::chrono::milliseconds first_update_check_wait(const TimeSource& time);

// The wait after a check: 6 h × uniform(0.9, 1.1) after an answer, uniform(5, 30) min after a
// failure, or longer when the service's Retry-After asks for more (state/backoff.h).
std::chrono::milliseconds next_update_check_wait(const std::optional<ApiError>& failure,
                                                 const TimeSource& time);

// The thread body: a check soon after start, then the waits above, until the stop signal.
void run_update_check_job(UpdateCheckJob job);

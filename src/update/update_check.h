#pragma once
// The update check: asks the service at start and every six hours whether a newer release of the
// program exists, and records it in `update` for the banner. It is silent: a failed check shows
// nothing and is simply made again at the next one. Takes the state lock only to record.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/installer.h"
#include "state/app_state.h"
#include "state/stop_signal.h"
#include "state/time_source.h"
#include "state/ui_context.h"

inline constexpr std::chrono::seconds kUpdateCheckInterval{21'600};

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

// One check: asks the service and records what it offers.
void check_for_update(const UpdateCheckJob& job);

// The thread body: a check at once, then one every six hours, until the stop signal.
void run_update_check_job(UpdateCheckJob job);

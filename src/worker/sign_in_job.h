#pragma once
// Device sign-in: the service hands out a code that the user confirms in the browser, and the
// job polls until it gets a token, which it stores and hands to the sync job.

#include <optional>
#include <string>
#include <thread>

#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/stop_signal.h"
#include "state/time_source.h"
#include "state/ui_context.h"

struct SignInJob {
  std::string base_url;
  SharedStatePtr state;
  Sender<Job> jobs;
  UiContextPtr ui;  // may be empty where nothing is drawn
  TimeSource time = system_time_source();
  StopSignalPtr stop;  // the program is closing: the job ends without a word
};

// The name this computer is shown under in the account: the system's computer name, trimmed and
// cut to 60 characters, or "Windows PC" when there is none.
std::string device_name(const std::optional<std::string>& computer_name);

// Ends the sign-in with a message for the user.
void fail_sign_in(SharedState& shared, UiContext* ui, std::string text);

// The thread body; it ends on its own (success, failure, cancel or a newer sign-in).
void run_sign_in_job(SignInJob job);

// Starts the thread; the caller owns it (BackgroundJobs).
std::thread start_sign_in_job(SignInJob job);

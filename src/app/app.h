#pragma once
// The user interface's own record, owned by the GUI loop.

#include <memory>
#include <set>
#include <string>

#include "app/services.h"
#include "app/widgets.h"
#include "state/app_state.h"
#include "state/career_types.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/ui_context.h"
#include "tray/tray_icon.h"

struct App {
  Texture logo;
  Texture wordmark;
  Sender<Job> jobs;                // to the sync job
  Sender<WakeUp> wake_scan;        // each message asks the scan job for a pass at once
  std::string token_input;         // the paste-token field
  std::unique_ptr<TrayIcon> tray;  // absent when the program runs without a tray icon
  ConsentRequest consent_request = consent::None{};
  SharedStatePtr state;
  UiContextPtr ui;  // repaints and the browser, shared with the jobs
  UiServices services = real_services();
  std::set<CareerKey> expanded_careers;
  bool show_token_input = false;
  bool settings_open = false;
  bool account_seen = false;  // `account` was present in the previous frame
};

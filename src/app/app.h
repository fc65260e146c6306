#pragma once
// The user interface's own record, owned by the GUI loop.

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "api/career_types.h"
#include "app/background_jobs.h"
#include "app/errands.h"
#include "app/services.h"
#include "app/widgets.h"
#include "config/config_writer.h"
#include "platform/folder_picker.h"
#include "state/app_state.h"
#include "state/job.h"
#include "state/queue.h"
#include "state/ui_context.h"
#include "tray/main_window.h"
#include "tray/tray_icon.h"
#include "tray/tray_watch.h"

struct App {
  Texture logo;
  Texture wordmark;
  Sender<Job> jobs;          // to the sync job
  Sender<WakeUp> wake_scan;  // each message asks the scan job for a pass at once
  std::string token_input;   // the paste-token field
  // A pasted token on its way into the credential store (which may take a while to answer, so
  // no frame waits for it). The errand that stores it also publishes the outcome in the state,
  // drawn or hidden; what is left to the frame is this answer: true once stored.
  struct TokenStore {
    std::future<bool> stored;
  };
  std::optional<TokenStore> storing_token;
  std::unique_ptr<TrayIcon> tray;  // none, or one that no tray holds: the program runs without
  TrayWatch tray_watch;            // keeps `tray` saying how things stand; goes before it
  std::shared_ptr<WindowSlot> window = std::make_shared<WindowSlot>();  // shared with the tray
  ConsentRequest consent_request = consent::None{};
  SharedStatePtr state;
  UiContextPtr ui;  // repaints and the browser, shared with the jobs
  UiServices services = real_services();
  std::set<CareerKey> expanded_careers;
  bool show_token_input = false;
  bool show_token = false;  // the paste-token field shows the token rather than dots
  bool settings_open = false;
  bool account_seen = false;  // `account` was present in the previous frame
  // The folder dialog last asked for, which may still be open on the errands' thread.
  std::shared_ptr<platform::FolderPickerAbandon> open_picker;
  // Writes config.json off the GUI thread; the settings are handed over under the state lock.
  ConfigWriter config_writer;
  // The folder picker, the startup entry and the credential store, off the GUI thread. After the
  // writer, which its errands use, so that they have finished before it goes.
  Errands errands;
  // Last, so that it goes first: the jobs stop and are joined before anything they share.
  BackgroundJobs background;
};

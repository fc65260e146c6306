#pragma once
// What the screens do beyond the shared state: store a token in the credential store, start the
// device sign-in thread, change the start-with-the-system entry, ask for a folder, read the clock.
// The real ones are the defaults; tests put their own in place. (Pages open through the UiContext.)

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/background_jobs.h"
#include "platform/folder_picker.h"
#include "state/time_source.h"
#include "worker/sign_in_job.h"

struct UiServices {
  // Stores the access token; absent on success, else the failure's text for the user.
  std::function<std::optional<std::string>(const std::string& token)> store_token;
  // Runs the device sign-in on a thread of its own, owned by the background jobs.
  std::function<void(BackgroundJobs& owner, SignInJob job)> start_sign_in;
  // Writes or removes the entry that starts the program with the system; absent on success.
  std::function<std::optional<std::string>(bool enable)> set_start_with_system;
  // Lets the user choose a folder and waits until the dialog closes (or is abandoned through the
  // handle); absent when it was cancelled, abandoned or could not be shown.
  std::function<std::optional<std::filesystem::path>(platform::FolderPickerAbandon&)> pick_folder;
  // Opens a folder in the file manager; false when the opener could not be started.
  std::function<bool(const std::filesystem::path& folder)> open_folder;
  // The clocks of the jobs, which the screens read too (the age of a save).
  TimeSource time;
};

UiServices real_services();

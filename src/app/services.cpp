/*
 * Builds the real UiServices, each member a lambda that forwards to the credential store, the
 * background jobs, the start-with-system entry, the folder picker, the file manager or the system
 * clock.
 */
#include "app/services.h"

#include "api/token_store.h"
#include "config/service_sign_out.h"
#include "platform/folder_picker.h"
#include "platform/process.h"
#include "tray/start_with_os.h"

UiServices real_services() {
  UiServices services;
  services.store_token = [](const std::string& token) {
    auto problem = store_token(token);
    // A stored token ends a remembered sign-out by the service, so the next start no longer opens
    // with the signed-out message.
    if (!problem) forget_service_sign_out();
    return problem;
  };
  services.start_sign_in = [](BackgroundJobs& owner, SignInJob job) {
    owner.start_sign_in(std::move(job));
  };
  services.set_start_with_system = [](bool enable) { return set_start_with_system(enable); };
  services.pick_folder = [](platform::FolderPickerAbandon& abandon) {
    return platform::pick_folder(&abandon);
  };
  services.open_folder = [](const std::filesystem::path& folder) {
    return platform::open_folder(folder);
  };
  services.time = system_time_source();
  return services;
}

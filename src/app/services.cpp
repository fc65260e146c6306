#include "app/services.h"

#include <thread>

#include "api/token_store.h"
#include "tray/start_with_os.h"

UiServices real_services() {
  UiServices services;
  services.store_token = [](const std::string& token) { return store_token(token); };
  services.start_sign_in = [](SignInJob job) {
    // The job ends by itself: at its next wake-up after a cancel, at the latest at its deadline.
    start_sign_in_job(std::move(job)).detach();
  };
  services.set_start_with_windows = [](bool enable) { return set_start_with_windows(enable); };
  services.time = system_time_source();
  return services;
}

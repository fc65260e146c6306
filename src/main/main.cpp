// The entry point: the switches that only print, maintenance switches for the uninstaller, one
// instance per user session, then the window and its GUI loop.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "api/token_store.h"
#include "app/host/window_host.h"
#include "config/data_dir.h"
#include "log/log.h"
#include "main/command_line.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/folders.h"
#include "platform/installer.h"
#include "platform/process.h"
#include "platform/quit_request.h"
#include "platform/single_instance.h"
#include "state/time_source.h"
#include "tray/start_with_os.h"
#include "update/installer_job.h"
#include "update/version.h"

namespace {

// Removes what the program leaves on the machine; every failure is ignored.
void uninstall(bool purge) {
  set_start_with_system(false);
  if (!purge) return;
  delete_token();
  // Where the system cannot say where the data folder is, nothing is removed.
  remove_data_dir(platform::roaming_data_folder());
}

// An update that ran while the previous version was still running moved that version's
// executable aside as "kestrow.exe.old"; it can go once this version runs. Errors are ignored: a
// later start tries again.
void remove_replaced_executable() {
  const auto self = platform::executable_path();
  if (!std::holds_alternative<std::filesystem::path>(self)) return;
  std::filesystem::path old = std::get<std::filesystem::path>(self);
  old += ".old";
  std::error_code ignored;
  std::filesystem::remove(old, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parse_command_line(arguments);

  // Answered before anything else: no display, lock or window is needed to print them.
  if (line.help || line.version) {
    return platform::print_to_terminal(line.help ? usage_text() : version_text()) ? 0 : 1;
  }

  if (line.uninstall) {
    uninstall(line.purge);  // never takes the single-instance lock
    return 0;
  }

  auto ui = std::make_shared<HostUiContext>();
  // The lock is held until the process ends: that is what keeps a later start from opening a
  // second window. Without a lock at all the program still starts.
  platform::InstanceClaim claim = platform::claim_single_instance([ui] { ui->request_reveal(); });
  if (claim.role == platform::InstanceRole::AlreadyRuns) {
    platform::ask_running_instance_to_reveal();
    return 0;
  }

  remove_replaced_executable();
  remove_earlier_downloads(platform::temporary_folder());
  // The installer and the uninstaller ask the running program to end before they touch its files;
  // it ends as the tray's "Quit" ends it.
  std::string quit_refused;
  const std::unique_ptr<platform::QuitListener> quit_listener =
      platform::listen_for_quit_request([ui] { ui->request_quit(); }, &quit_refused);

  // Only the one running instance writes the log. It goes last, once the window and every job
  // have gone, with everything they logged written. Where the system cannot say where the data
  // folder is, there is no log: a folder under the current one might be anybody's.
  Log log(located_data_dir(platform::roaming_data_folder()).value_or(std::filesystem::path()),
          system_time_source().wall_seconds);
  const InstalledLog installed_log(log);
  log_event(LogLevel::Info, "Kestrow " + std::string(CURRENT_VERSION) + " started on " +
                                platform::system_description());
  if (claim.role == platform::InstanceRole::NameHeldByAnother) {
    log_event(LogLevel::Error,
              "Another process holds the name of the single-instance lock; running without it");
  }
  if (!quit_refused.empty()) log_event(LogLevel::Error, quit_refused);
  if (platform::can_verify_installer_signatures() && !platform::publisher_keys_fixed()) {
    log_event(LogLevel::Info,
              "No publisher key was fixed when this program was built: an update is taken from "
              "the running program's own signer, or from any signer Windows trusts when the "
              "program is unsigned");
  }

  const auto result = run_window(WindowOptions{!line.minimized}, ui);
  if (const auto* reason = std::get_if<std::string>(&result)) {
    log_event(LogLevel::Error, "Kestrow could not start: " + *reason);
    platform::report_fatal_error(*reason);
    return 1;
  }
  log_event(LogLevel::Info, "Kestrow " + std::string(CURRENT_VERSION) + " exited with code " +
                                std::to_string(std::get<int>(result)));
  return std::get<int>(result);
}

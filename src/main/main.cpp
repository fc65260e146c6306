// The entry point: the switches that only print, maintenance switches for the uninstaller, one
// instance per user session, then the window and its GUI loop.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "api/token_store.h"
#include "app/host/window_host.h"
#include "config/data_dir.h"
#include "main/command_line.h"
#include "platform/console.h"
#include "platform/single_instance.h"
#include "tray/start_with_os.h"

namespace {

// Removes what the program leaves on the machine; every failure is ignored.
void uninstall(bool purge) {
  set_start_with_windows(false);
  if (!purge) return;
  delete_token();
  std::error_code ignored;
  std::filesystem::remove_all(data_dir(), ignored);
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

  const auto result = run_window(WindowOptions{!line.minimized}, ui);
  if (const auto* reason = std::get_if<std::string>(&result)) {
    std::fprintf(stderr, "Error: %s\n", reason->c_str());
    return 1;
  }
  return std::get<int>(result);
}

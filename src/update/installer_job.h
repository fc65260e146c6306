#pragma once
// The installer download: fetches the installer the service announced, checks it against the
// announced SHA-256 digest and the system's verdict on its signature, and starts it. The outcome
// goes to the stage of `update`; every failure also opens the release page, so the user always
// has a way forward. Takes the state lock only to store the outcome.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/folders.h"
#include "platform/installer.h"
#include "state/app_state.h"
#include "state/stop_signal.h"
#include "state/ui_context.h"

// No installer is larger; a longer download is refused.
inline constexpr std::uint64_t kMaxInstallerBytes = 64 * 1024 * 1024;

// The folder each download is saved in is made new under the temporary folder, its name this
// followed by random digits (see platform::temporary_name); the next start removes it.
inline constexpr const char* kUpdateFolderName = "Kestrow-update";

// The steps that belong to the operating system; tests put their own in.
struct InstallerSteps {
  // The system reads the file through the hold, not by its name again.
  std::function<bool(const platform::HeldInstaller&)> signature_trusted =
      [](const platform::HeldInstaller& file) { return file.signature_trusted(); };
  std::function<bool(const std::filesystem::path&)> start = platform::start_installer;
  // Where the download's own folder is made.
  std::filesystem::path folder = platform::temporary_folder();
};

struct InstallerJob {
  std::string version;  // as announced
  std::string page;     // the release page, opened on any failure
  UpdateDownload download;
  std::string base_url;
  SharedStatePtr state;
  UiContextPtr ui;     // may be empty where nothing is drawn
  StopSignalPtr stop;  // the program is closing: the download ends and nothing is stored
  InstallerSteps steps;
};

// True when `url` lies under the service: the base URL (trailing "/" removed) followed by "/".
// A plain prefix would let "https://host.evil.example/" or "https://host@evil.example/" pass.
bool lies_under(std::string_view url, std::string_view base_url);

// "Kestrow-Setup-" + version + ".exe"; none when the version text could lead out of the folder
// ("/", "\", "..") or holds a character that a file name cannot.
std::optional<std::string> installer_file_name(std::string_view version);

namespace installer_outcome {
struct Started {};
struct Failed {
  std::string message;
};
struct Stopped {};  // the program is closing
}  // namespace installer_outcome
using InstallerOutcome =
    std::variant<installer_outcome::Started, installer_outcome::Failed, installer_outcome::Stopped>;

// Removes what earlier downloads left under `temporary_folder`: each download's own folder with
// the installer in it, by name, never following a link. The running program calls it at start,
// once the installer that an earlier run started has had its turn.
void remove_earlier_downloads(const std::filesystem::path& temporary_folder);

// Downloads, verifies and starts the installer, touching nothing shared.
InstallerOutcome download_and_start(const InstallerJob& job);

// The thread body: the download and its checks, then the outcome in the stage: on a failure the
// release page opens, and once the installer has started the program is asked to quit.
void run_installer_job(InstallerJob job);

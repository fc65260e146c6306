#include "update/installer_job.h"

#include <variant>

#include "api/api_client.h"
#include "platform/digest.h"
#include "platform/filesystem.h"
#include "platform/temporary_name.h"
#include "platform/text.h"

namespace {

using installer_outcome::Failed;
using installer_outcome::Started;
using installer_outcome::Stopped;

Failed download_failed(const ApiError& error) {
  return Failed{"Download failed: " + display_text(error)};
}

}  // namespace

bool lies_under(std::string_view url, std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/')
    base_url.remove_suffix(1);
  // Without a service address nothing lies under it.
  return !base_url.empty() && url.size() > base_url.size() && url.starts_with(base_url) &&
         url[base_url.size()] == '/';
}

std::optional<std::string> installer_file_name(std::string_view version) {
  if (version.find("..") != std::string_view::npos) return std::nullopt;
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos) return std::nullopt;
  }
  return "Kestrow-Setup-" + std::string(version) + ".exe";
}

void remove_earlier_downloads(const std::filesystem::path& temporary_folder) {
  for (const auto& entry : platform::list_folder(temporary_folder)) {
    const std::string name = platform::native_to_text(entry.name);
    if (!platform::is_temporary_name_of(name, kUpdateFolderName)) continue;
    const std::filesystem::path folder = temporary_folder / entry.name;
    // A link at the folder's name goes as a link, never entered; a real folder, once the
    // installer in it is gone by its name.
    if (!platform::remove_name(folder)) {
      for (const auto& inside : platform::list_folder(folder)) {
        const std::string file = platform::native_to_text(inside.name);
        if (file.starts_with("Kestrow-Setup-") && file.ends_with(".exe")) {
          platform::remove_name(folder / inside.name);
        }
      }
    }
    platform::remove_name(folder);
  }
}

InstallerOutcome download_and_start(const InstallerJob& job) {
  HttpSettings http;
  if (job.stop) http.cancel = job.stop->flag();
  ApiClient client(job.base_url, std::nullopt, http);
  if (!lies_under(job.download.url, client.base_url())) {
    return download_failed(ApiError::server("unexpected download address"));
  }
  const auto name = installer_file_name(job.version);
  if (!name) return download_failed(ApiError::server("unexpected version"));

  auto body = client.download(job.download.url, kMaxInstallerBytes);
  if (stopping(job.stop)) return Stopped{};
  if (const auto* error = std::get_if<ApiError>(&body)) return download_failed(*error);
  const std::string& bytes = std::get<std::string>(body);

  if (platform::sha256_hex(bytes) != job.download.sha256) {
    return Failed{"The download didn't match. Get it from the website instead."};
  }
  // A folder of its own, made new: nothing anybody put beforehand can be in it.
  auto made = platform::create_new_private_folder(job.steps.folder, kUpdateFolderName);
  if (const auto* problem = std::get_if<std::string>(&made)) {
    return Failed{"Couldn't save the installer: " + *problem};
  }
  const std::filesystem::path folder = std::get<std::filesystem::path>(made);
  const std::filesystem::path path = folder / *name;
  const auto discard = [&] {
    platform::remove_file(path);
    platform::remove_name(folder);
  };
  if (auto problem = platform::write_new_file(path, bytes)) {
    platform::remove_name(folder);
    return Failed{"Couldn't save the installer: " + *problem};
  }
  // Held from here until it has been started, and read back through the hold: what the system
  // verifies and starts is what was downloaded, whatever tries to change the file meanwhile.
  auto held = platform::HeldInstaller::hold(path);
  if (const auto* problem = std::get_if<std::string>(&held)) {
    discard();
    return Failed{"Couldn't save the installer: " + *problem};
  }
  std::optional<platform::HeldInstaller> installer(
      std::move(std::get<platform::HeldInstaller>(held)));
  if (installer->read_all(kMaxInstallerBytes) != bytes) {
    installer.reset();
    discard();
    return Failed{"The download didn't match. Get it from the website instead."};
  }
  if (!job.steps.signature_trusted(*installer)) {
    installer.reset();  // a held file cannot be deleted
    discard();
    return Failed{"The installer isn't properly signed. Get it from the website instead."};
  }
  if (stopping(job.stop)) {
    installer.reset();
    discard();
    return Stopped{};
  }
  if (!job.steps.start(path)) return Failed{"Couldn't start the installer."};
  return Started{};
}

void run_installer_job(InstallerJob job) {
  const InstallerOutcome outcome = download_and_start(job);
  if (std::holds_alternative<Stopped>(outcome)) return;
  const auto* failed = std::get_if<Failed>(&outcome);
  {
    auto state = job.state->lock();
    // A different release announced meanwhile has a stage of its own, which this outcome is not.
    if (state->update && state->update->version == job.version) {
      if (failed != nullptr) {
        state->update->stage = update_stage::Failed{failed->message};
      } else {
        state->update->stage = update_stage::HandedOver{};
      }
    }
  }
  if (job.ui) {
    if (failed != nullptr) job.ui->open_url(job.page);
    job.ui->state_changed();
    // The installer replaces the running program's files and starts the new version; this one
    // ends, as the tray's "Quit" ends it, so that it does not keep running the old version.
    if (failed == nullptr) job.ui->request_quit();
  }
}

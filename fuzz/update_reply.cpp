// Any "/api/v1/app/latest" reply: an update is recorded only for a newer version, as announced;
// its digest is lower case; the installer's file name never leads out of its folder; and an
// installer address accepted as lying under the service has the service's origin.
#include <algorithm>
#include <filesystem>

#include "api/http_address.h"
#include "api/json_read.h"
#include "fuzz_input.h"
#include "update/installer_job.h"
#include "update/update_check.h"
#include "update/version.h"

namespace {

constexpr std::string_view kBase = "https://kestrow.example";

void check_file_name(std::string_view version) {
  const auto name = installer_file_name(version);
  if (!name) return;
  // One plain name in the folder: no separator, and not the folder itself or its parent. (A
  // version ending in "." gives "...0.2..exe", which is still just a name.)
  const std::filesystem::path path(*name);
  fuzz::require(name->find('/') == std::string::npos && name->find('\\') == std::string::npos &&
                    path.filename() == path && *name != "." && *name != "..",
                "the installer stays in its folder");
  fuzz::require(*name == "Kestrow-Setup-" + std::string(version) + ".exe", "the installer's name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool offer_installer = in.flag();
  const nlohmann::json reply = fuzz::reply_json(in.rest());

  const auto release = newer_release(reply, kBase, offer_installer);
  const auto version = json_read::text(reply, "version");
  fuzz::require(release.has_value() == (version && is_newer(*version)),
                "recorded exactly when newer");
  if (!release) return 0;
  fuzz::require(release->version == *version, "the version as announced");
  fuzz::require(
      release->page == json_read::text(reply, "page").value_or(std::string(kBase) + "/download"),
      "the page announced, else the download page");
  if (release->download) {
    fuzz::require(offer_installer, "an installer only where one can run");
    const std::string& digest = release->download->sha256;
    fuzz::require(
        std::none_of(digest.begin(), digest.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
        "the digest in lower case");
    // An address the HTTP client cannot read at all (a control byte in its path, say) has no
    // origin, not even its own; its download fails without a request.
    const std::string& url = release->download->url;
    if (lies_under(url, kBase) && same_origin(url, url)) {
      fuzz::require(same_origin(url, kBase), "under the service, same origin");
    }
  }
  check_file_name(release->version);

  AppState state;
  record_release(state, *release);
  state.update->stage = update_stage::Downloading{};
  record_release(state, *release);
  fuzz::require(std::holds_alternative<update_stage::Downloading>(state.update->stage),
                "the same version again keeps its stage");
  return 0;
}

#include "windows/program/stand_in_user.h"

#include <fstream>

#include "api/token_store.h"
#include "config/data_dir.h"
#include "devserver/save_format.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "support/eventually.h"
#include "windows/program/windows_program.h"

namespace fs = std::filesystem;

StandInUser::StandInUser(const std::string& token) {
  data_.emplace(data_dir());
  if (const auto documents = platform::documents_folder()) {
    games_root_.emplace(*documents / L"Sports Interactive");
  }
  // A returned value signals a failure here, so stored_ is true only when none comes back.
  stored_ = !platform::write_credential(stand_in_credential(), token).has_value();
  options_.port = KESTROW_DEVSERVER_TEST_PORT;
  options_.accounts = {{"ana", token}};
  options_.log = work_ / "requests.log";
  // Started only after options_ is filled, because the service is built from it.
  service_.emplace(options_);
  fs::create_directories(snapshots());
  // Set in this process's environment, which programs started later by WindowsProgram inherit.
  snapshot_dir_.emplace("KESTROW_SNAPSHOT_DIR", snapshots().string().c_str());
}

StandInUser::~StandInUser() {
  platform::delete_credential(stand_in_credential());
}

bool StandInUser::ready() const {
  return games_root_.has_value() && stored_ && service_->port() == KESTROW_DEVSERVER_TEST_PORT;
}

fs::path StandInUser::games_root() const {
  return games_root_ ? games_root_->path() : fs::path();
}

int StandInUser::parse_requests() const {
  std::ifstream in(options_.log);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.rfind("POST /api/v1/saves/parse ", 0) == 0 ? 1 : 0;
  return count;
}

fs::path stand_in_program() {
  return beside_this_program(L"kestrow-against-devserver.exe");
}

void save_config(bool auto_sync, const fs::path& games_dir) {
  Config config = default_config();
  config.consent_shown = true;
  config.auto_sync = auto_sync;
  if (!games_dir.empty()) config.games_dir = games_dir;
  Config::save(config);
}

std::vector<fs::path> saves_from_an_hour_ago(const fs::path& folder, int careers, int size_mb) {
  devserver::SampleOptions saves;
  saves.folder = folder;
  saves.careers = careers;
  saves.copies = 0;
  saves.size_mb = static_cast<std::uint64_t>(size_mb);
  saves.now = now_seconds() - 3600;
  return devserver::make_sample_saves(saves);
}

std::optional<nlohmann::json> drawn_items(const fs::path& snapshots,
                                          std::chrono::milliseconds limit) {
  // Old output is removed first, so the wait below only succeeds on a frame drawn after this
  // request.
  fs::remove(snapshots / "probe.json");
  fs::remove(snapshots / "shot.png");
  std::ofstream(snapshots / "request").put('\n');
  // Each look asks Wine for the file: a few times a second is often enough.
  if (!eventually([&] { return fs::exists(snapshots / "shot.png"); }, limit,
                  std::chrono::milliseconds(100))) {
    return std::nullopt;
  }
  std::ifstream in(snapshots / "probe.json");
  // Without exceptions, unreadable or missing JSON parses to a discarded value, which fails the
  // array check.
  nlohmann::json items = nlohmann::json::parse(in, nullptr, false);
  if (!items.is_array()) return std::nullopt;
  return items;
}

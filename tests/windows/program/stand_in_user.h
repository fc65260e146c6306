#pragma once
// The Wine prefix as a user of the program built against the stand-in service has it: signed in
// before (the token where that program looks for it in the Credential Manager, removed again at
// the end), the stand-in service on the program's fixed loopback port with the user's account and
// a log of every request, and the program's data folder and the games' folders in Documents set
// aside for the test.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "devserver/service.h"
#include "support/temp_dir.h"
#include "windows/roaming_folder.h"

class StandInUser {
 public:
  explicit StandInUser(const std::string& token);
  ~StandInUser();
  StandInUser(const StandInUser&) = delete;
  StandInUser& operator=(const StandInUser&) = delete;

  // Whether all of it is in place: the folders set aside, the token stored, the service on its
  // port.
  bool ready() const;

  // "<Documents>\Sports Interactive", empty when the prefix has no Documents folder.
  std::filesystem::path games_root() const;
  // A folder of the test's own.
  const TempDir& work() const { return work_; }
  // The parse requests the service has answered so far.
  int parse_requests() const;

  // Snapshots of what the program draws are written here (KESTROW_SNAPSHOT_DIR).
  std::filesystem::path snapshots() const { return work_ / "snapshots"; }

 private:
  std::optional<SetAside> data_;
  std::optional<SetAside> games_root_;
  TempDir work_;
  bool stored_ = false;
  devserver::Options options_;
  std::optional<devserver::RunningService> service_;
  std::optional<ScopedEnv> snapshot_dir_;
};

// The program built against the stand-in service, beside the tests.
std::filesystem::path stand_in_program();

// Saves config.json with consent given, auto-sync as asked and, when given, the games folder.
void save_config(bool auto_sync, const std::filesystem::path& games_dir = {});

// Generated saves in `folder`: `careers` careers of one save each, `size_mb` megabytes a save,
// written an hour ago so that none is still being written. Their paths.
std::vector<std::filesystem::path> saves_from_an_hour_ago(const std::filesystem::path& folder,
                                                          int careers, int size_mb);

// The items the running program drew in its next frame, through its snapshot hook (a hidden
// window draws none): absent when no frame came within the limit.
std::optional<nlohmann::json> drawn_items(const std::filesystem::path& snapshots,
                                          std::chrono::milliseconds limit);

#pragma once
// The user's settings, kept in config.json in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct Config {
  std::string base_url;  // the built-in service address; never stored in the file
  std::optional<std::filesystem::path> games_dir;
  bool sync_personal = true;
  bool contribute_anonymous = false;
  bool auto_sync = false;
  bool consent_shown = false;
  bool start_with_windows = false;
  bool close_to_tray = true;
  bool notify_problems = true;  // tell the player when something needs them
  // Nothing is sent by itself before this time (whole Unix seconds); absent or past: not paused.
  std::optional<std::uint64_t> paused_until;

  // The settings from config.json; the defaults when it is missing, unreadable or damaged.
  static Config load();
  // Writes config.json atomically; a failure is silent and leaves the previous file in place.
  static void save(const Config& config);

  bool operator==(const Config&) const = default;
};

// The defaults, with the built-in base URL.
Config default_config();

// The settings in the bytes of a config.json; absent when the bytes are damaged in any way.
// `base_url` is left empty.
std::optional<Config> decode_config(std::string_view bytes);

// The bytes of config.json; absent when `games_dir` cannot be written as valid Unicode text.
std::optional<std::string> encode_config(const Config& config);

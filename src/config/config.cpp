/*
 * Reads and writes the user's settings as config.json. `decode_config` accepts either an object
 * keyed by the names in `kKeys` or an array giving values in that same order, and passes each
 * value to `apply`, which handles `games_dir`, the seven flags (through member pointers) and
 * `paused_until`. `encode_config` writes an object holding all nine keys in `kKeys` order. `load`
 * starts from the defaults and lays a decoded file over them; `save` encodes first and touches the
 * disk only when that succeeds.
 */
#include "config/config.h"

#include <array>

#include <nlohmann/json.hpp>

#include "api/base_url.h"
#include "api/json_depth.h"
#include "config/data_dir.h"
#include "config/strict_json.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

// A file written before a key existed lacks it, and the key takes its default.
constexpr std::array<std::string_view, 9> kKeys = {
    "games_dir",          "sync_personal", "contribute_anonymous", "auto_sync",   "consent_shown",
    "start_with_windows", "close_to_tray", "notify_problems",      "paused_until"};
// `apply` reads index 0 as `games_dir`, 1 to 7 as `kFlags[index - 1]` and this index as
// `paused_until`, so `kKeys`, `kFlags` and this constant must change together.
constexpr std::size_t kPausedUntil = 8;

// 16 × 2^20 bytes, the most `read_whole_file` is asked to read of config.json.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// The boolean fields, in the file order after `games_dir`.
constexpr std::array<bool Config::*, 7> kFlags = {
    &Config::sync_personal,  &Config::contribute_anonymous, &Config::auto_sync,
    &Config::consent_shown,  &Config::start_with_windows,   &Config::close_to_tray,
    &Config::notify_problems};

// Seconds since the epoch; null, or a time before 1970, is no pause. A fraction of a second, as
// another program may write, is dropped.
bool apply_paused_until(Config& config, simdjson::dom::element value) {
  using simdjson::dom::element_type;
  // Reset first, so that null and the ignored values below (zero, negative, out of range) all
  // leave no pause while still being accepted.
  config.paused_until.reset();
  switch (value.type()) {
    case element_type::NULL_VALUE:
      return true;
    case element_type::UINT64:
      config.paused_until = value.get_uint64().value_unsafe();
      return true;
    case element_type::INT64:
      // A zero or negative integer such as -5 is accepted but stores nothing.
      if (const std::int64_t seconds = value.get_int64().value_unsafe(); seconds > 0) {
        config.paused_until = static_cast<std::uint64_t>(seconds);
      }
      return true;
    case element_type::DOUBLE:
      // Past the 64-bit range only by a damaged file; nobody pauses until then.
      if (const double seconds = value.get_double().value_unsafe();
          seconds >= 1 && seconds < 1e18) {
        // Truncates toward zero, so 12.9 becomes 12.
        config.paused_until = static_cast<std::uint64_t>(seconds);
      }
      return true;
    default:
      // A string, bool, array or object here rejects the whole file.
      return false;
  }
}

// Stores one value into the field of key number `index`; false when it has the wrong type.
bool apply(Config& config, std::size_t index, simdjson::dom::element value) {
  using simdjson::dom::element_type;
  if (index == 0) {
    if (value.is_null()) {
      config.games_dir.reset();
      return true;
    }
    if (value.type() != element_type::STRING) return false;
    config.games_dir = platform::path_from_utf8(value.get_string().value_unsafe());
    return true;
  }
  if (index == kPausedUntil) return apply_paused_until(config, value);
  if (value.type() != element_type::BOOL) return false;
  // For example, index 3 ("auto_sync") writes through `kFlags[2]`, which is `&Config::auto_sync`.
  config.*kFlags[index - 1] = value.get_bool().value_unsafe();
  return true;
}

}  // namespace

Config default_config() {
  Config config;
  config.base_url = built_in_base_url();
  return config;
}

std::optional<Config> decode_config(std::string_view bytes) {
  auto parsed = StrictJson::parse(bytes, max_json_depth);
  if (!parsed) return std::nullopt;
  Config config;
  const simdjson::dom::element top = parsed->root();
  if (top.is_object()) {
    // One slot per key, in `kKeys` order; a key missing from the object leaves its slot empty and
    // its field at the default.
    std::array<std::optional<simdjson::dom::element>, kKeys.size()> values;
    if (!known_members(members_of(top), kKeys, values)) return std::nullopt;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (values[i] && !apply(config, i, *values[i])) return std::nullopt;
    }
    return config;
  }
  if (top.is_array()) {
    const simdjson::dom::array items = items_of(top);
    std::size_t i = 0;
    for (simdjson::dom::element item : items) {
      // In the array form, more than nine items is damage; fewer items leave the rest at their
      // defaults, so [null, false] clears `games_dir` and turns off `sync_personal`.
      if (i == kKeys.size() || !apply(config, i, item)) return std::nullopt;
      ++i;
    }
    return config;
  }
  // Any other top-level value, such as a bare string or number, counts as damage.
  return std::nullopt;
}

std::optional<std::string> encode_config(const Config& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (config.games_dir) {
    auto text = platform::path_to_utf8(*config.games_dir);
    // Absent makes `save` write nothing, so the previous file keeps its folder rather than losing
    // it.
    if (!text) return std::nullopt;  // "path contains invalid UTF-8 characters"
    out["games_dir"] = *text;
  } else {
    out["games_dir"] = nullptr;
  }
  for (std::size_t i = 1; i <= kFlags.size(); ++i)
    out[std::string(kKeys[i])] = config.*kFlags[i - 1];
  if (config.paused_until) {
    out["paused_until"] = *config.paused_until;
  } else {
    out["paused_until"] = nullptr;
  }
  try {
    // With the strict handler, invalid UTF-8 in a string throws; the catch turns that into absent.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (...) {
    return std::nullopt;
  }
}

Config Config::load() {
  Config config = default_config();
  // A missing or unreadable file leaves the defaults.
  auto bytes = platform::read_whole_file(data_dir() / "config.json", kMaxFileBytes);
  if (!bytes) return config;
  if (auto decoded = decode_config(*bytes)) config = std::move(*decoded);
  // Set after decoding because the file never carries it and decoding leaves it empty.
  config.base_url = built_in_base_url();
  return config;
}

void Config::save(const Config& config) {
  auto bytes = encode_config(config);
  if (!bytes) return;
  const auto folder = data_dir();
  // `data_dir` does not create the folder, so it must exist before the file is replaced.
  platform::create_private_folders(folder);
  platform::replace_file(folder, "config.json", *bytes);
}

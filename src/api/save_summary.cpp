/*
 * Derives a career key and a checkpoint from a summary's JSON once, when a SaveSummary is built,
 * and keeps their hashes beside them.
 */
#include "api/save_summary.h"

#include <string>
#include <string_view>
#include <utility>

#include "api/json_read.h"

namespace {

// Points into `value` itself, so the pointer lives only as long as that JSON. A missing or
// non-string member gives nullptr.
const std::string* text_member(const nlohmann::json& value, std::string_view name) {
  const nlohmann::json* member = json_read::member(value, name);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>()
                                                  : nullptr;
}

}  // namespace

std::optional<CareerKey> career_key(const nlohmann::json& summary) {
  auto save_id = json_read::integer(summary, "save_id");
  const std::string* date_created = text_member(summary, "date_created");
  auto created_on_build = json_read::integer(summary, "created_on_build");
  if (!save_id || date_created == nullptr || !created_on_build) return std::nullopt;
  return CareerKey{*save_id, *date_created, *created_on_build};
}

std::optional<Checkpoint> checkpoint_of(const nlohmann::json& summary) {
  auto key = career_key(summary);
  if (!key) return std::nullopt;
  const std::string* ingame_date = text_member(summary, "ingame_date");
  auto game_time_seconds = json_read::integer(summary, "game_time_seconds");
  if (ingame_date == nullptr || !game_time_seconds) return std::nullopt;
  // The key here is checkpoint_of's own copy, so its date text can be moved into the checkpoint.
  return Checkpoint{key->save_id, std::move(key->date_created), key->created_on_build, *ingame_date,
                    *game_time_seconds};
}

SaveSummary::SaveSummary(nlohmann::json value)
    : value_(std::move(value)), key_(career_key(value_)), checkpoint_(checkpoint_of(value_)) {
  if (key_) key_hash_ = career_key_hash(*key_);
  if (checkpoint_) checkpoint_hash_ = CheckpointHash{}(*checkpoint_);
}

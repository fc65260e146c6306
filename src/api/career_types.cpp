/*
 * Hashes careers and checkpoints by mixing the hashes of their fields in a fixed order. A
 * Checkpoint and its view hash alike because both go through the view.
 */
#include "api/career_types.h"

namespace {

void mix(std::size_t& h, std::size_t v) {
  // Each step depends on the running value, so swapping two mix calls changes the hash.
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

}  // namespace

std::size_t career_key_hash(const CareerKey& key) {
  std::size_t h = std::hash<std::uint64_t>{}(key.save_id);
  mix(h, std::hash<std::string_view>{}(key.date_created));
  mix(h, std::hash<std::uint64_t>{}(key.created_on_build));
  return h;
}

std::size_t CheckpointHash::operator()(const CheckpointView& c) const {
  std::size_t h = std::hash<std::uint64_t>{}(c.save_id);
  mix(h, std::hash<std::string_view>{}(c.date_created));
  mix(h, std::hash<std::uint64_t>{}(c.created_on_build));
  mix(h, std::hash<std::string_view>{}(c.ingame_date));
  mix(h, std::hash<std::uint64_t>{}(c.game_time_seconds));
  return h;
}

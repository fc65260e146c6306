/*
 * Hashes a checkpoint view: the save id's hash seeds the result and each further field's hash is
 * mixed in with shifts, in fixed order.
 */
#include "state/career_types.h"

std::size_t CheckpointHash::operator()(const CheckpointView& c) const {
  std::size_t h = std::hash<std::uint64_t>{}(c.save_id);
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string_view>{}(c.date_created));
  mix(std::hash<std::uint64_t>{}(c.created_on_build));
  mix(std::hash<std::string_view>{}(c.ingame_date));
  mix(std::hash<std::uint64_t>{}(c.game_time_seconds));
  return h;
}

#pragma once
// The records that identify a career and one state of it on the service.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

struct CareerKey {
  std::uint64_t save_id = 0;
  std::string date_created;  // compared byte by byte, a proper prefix first
  std::uint64_t created_on_build = 0;

  auto operator<=>(const CareerKey&) const = default;
  bool operator==(const CareerKey&) const = default;
};

std::size_t career_key_hash(const CareerKey& key);

struct Checkpoint {
  std::uint64_t save_id = 0;
  std::string date_created;
  std::uint64_t created_on_build = 0;
  std::string ingame_date;
  std::uint64_t game_time_seconds = 0;

  bool operator==(const Checkpoint&) const = default;
};

// A checkpoint whose texts are read in place, for looking one up without copying them.
struct CheckpointView {
  std::uint64_t save_id = 0;
  std::string_view date_created;
  std::uint64_t created_on_build = 0;
  std::string_view ingame_date;
  std::uint64_t game_time_seconds = 0;

  CheckpointView() = default;
  CheckpointView(std::uint64_t id, std::string_view date, std::uint64_t build,
                 std::string_view ingame, std::uint64_t seconds)
      : save_id(id),
        date_created(date),
        created_on_build(build),
        ingame_date(ingame),
        game_time_seconds(seconds) {}
  CheckpointView(const Checkpoint& c)  // NOLINT: implicit on purpose, for lookups
      : CheckpointView(c.save_id, c.date_created, c.created_on_build, c.ingame_date,
                       c.game_time_seconds) {}
  bool operator==(const CheckpointView&) const = default;
};

// A checkpoint whose hash was worked out beforehand, for a lookup that hashes nothing.
struct HashedCheckpoint {
  const Checkpoint& checkpoint;
  std::size_t hash;  // as `CheckpointHash` gives it
};

// Not noexcept, so that the set keeps each checkpoint's hash beside it.
struct CheckpointHash {
  using is_transparent = void;
  std::size_t operator()(const CheckpointView& c) const;
  std::size_t operator()(const HashedCheckpoint& c) const { return c.hash; }
};

struct CheckpointEqual {
  using is_transparent = void;
  bool operator()(const CheckpointView& a, const CheckpointView& b) const noexcept {
    return a == b;
  }
  bool operator()(const HashedCheckpoint& a, const CheckpointView& b) const noexcept {
    return CheckpointView(a.checkpoint) == b;
  }
  bool operator()(const CheckpointView& a, const HashedCheckpoint& b) const noexcept {
    return a == CheckpointView(b.checkpoint);
  }
};

// The states of careers that the service is known to hold.
using CheckpointSet = std::unordered_set<Checkpoint, CheckpointHash, CheckpointEqual>;

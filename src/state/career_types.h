#pragma once
// The records that identify a career and one state of it on the service.

#include <cstdint>
#include <functional>
#include <string>

struct CareerKey {
  std::uint64_t save_id = 0;
  std::string date_created;  // compared byte by byte, a proper prefix first
  std::uint64_t created_on_build = 0;

  auto operator<=>(const CareerKey&) const = default;
  bool operator==(const CareerKey&) const = default;
};

struct Checkpoint {
  std::uint64_t save_id = 0;
  std::string date_created;
  std::uint64_t created_on_build = 0;
  std::string ingame_date;
  std::uint64_t game_time_seconds = 0;

  bool operator==(const Checkpoint&) const = default;
};

struct CheckpointHash {
  std::size_t operator()(const Checkpoint& c) const noexcept;
};

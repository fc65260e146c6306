#pragma once
// How things stand, as the tray tells it: attention when the player must act, syncing while
// summaries or syncs are pending, otherwise idle; and which causes to tell the player about.
// Worked out from the shared state and from what the tray remembers of its earlier readings
// (since when a problem has lasted, which ones the player has heard of). Pure: the caller holds
// the state's lock and passes the clocks.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "tray/tray_icon.h"

// A token that no account has answered for this long means the player should sign in again.
inline constexpr std::chrono::minutes kUnconfirmedAccountLimit{30};
// A career's latest save that has failed for this long needs the player.
inline constexpr std::chrono::hours kFailingSaveLimit{24};

// What the tray keeps from one reading to the next.
struct TrayMemory {
  using Time = std::chrono::steady_clock::time_point;
  // Since when a token has been waiting for its account.
  std::optional<Time> unconfirmed_since;
  // A version of a save that has failed, and since when (the wall time names the day).
  struct Failure {
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    Time since;
    std::uint64_t wall_since = 0;
  };
  std::map<PathText, Failure> failing;
  // The causes the player has been told about (or has seen in the window); a cause that clears
  // is forgotten, so that it is told again should it come back.
  std::set<std::string> told;
};

struct TrayNotice {
  std::string cause;  // "signed-out", or "save:" and the save's path
  std::string text;
  bool operator==(const TrayNotice&) const = default;
};

struct TrayReading {
  TrayLook look;
  std::vector<TrayNotice> notices;  // causes that arose since the last reading
  // When time alone will change the reading; absent when only a change of the state can.
  std::optional<TrayMemory::Time> read_again_at;
};

TrayReading read_tray(const AppState& state, TrayMemory& memory, TrayMemory::Time now,
                      std::uint64_t wall_now);

// The local calendar day of a time in whole Unix seconds: "5 Mar 2026".
std::string day_text(std::uint64_t wall_seconds);

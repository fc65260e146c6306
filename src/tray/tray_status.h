#pragma once
// How things stand, worked out once: the window's status line and the tray's icon and tooltip
// show the same reading, so neither says all is well while the other does not. `read_status` is
// a pure function of the shared state (with the failures and the sign-out it keeps across
// restarts) and of the few things the tray remembers between readings; `read_tray` keeps that
// memory and picks the causes the player has not been told about yet.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/careers.h"
#include "tray/tray_icon.h"

// A token that no account has answered for this long means the player should sign in again.
inline constexpr std::chrono::minutes kUnconfirmedAccountLimit{30};
// A career's latest save that has failed for this long needs the player.
inline constexpr std::chrono::hours kFailingSaveLimit{24};

using StatusTime = std::chrono::steady_clock::time_point;

// The one case that decides the tray's look, first match wins: a new case goes where it ranks.
enum class StatusCase {
  NotSignedIn,     // no token
  SignInAgain,     // the service signed the player out, or a token waited too long
  Connecting,      // a token no account has answered for yet
  NeedsAttention,  // saves that have failed for a day or more
  NoSavesFolder,   // none found and none chosen
  Paused,          // the player paused syncing for a while
  Syncing,         // summaries or syncs on their way
  ToSync,          // careers that wait for a sync, nothing on its way
  CouldNotRead,    // saves that could not be read or synced, for less than a day
  AllSynced,
};

// What the window's status line says (shown while an account is known), in its own order.
enum class StatusLine { NoSavesFolder, Paused, ToSync, CouldNotRead, AllSynced };

// A cause the player should hear of, told once until it clears.
struct TrayNotice {
  std::string cause;  // "signed-out", or "save:" and the save's path
  std::string text;
  bool operator==(const TrayNotice&) const = default;
};

// A career's latest save whose current version failed, and since when (whole Unix seconds).
struct FailingSave {
  const SaveFile* save = nullptr;
  const FileEntry* entry = nullptr;
  std::uint64_t since = 0;
  bool dated = false;     // `since` comes from the cache, not from the tray's first sighting
  bool too_long = false;  // it has failed for `kFailingSaveLimit` or longer
};

// When this run first saw a version of a save fail.
struct FirstSighting {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint64_t since = 0;  // whole Unix seconds
};

struct StatusInputs {
  const AppState& state;
  const CareersWithStatus& careers;  // of the same state
  // Since when a token has waited for its account; absent when none waits (or nobody keeps it).
  std::optional<StatusTime> unconfirmed_since;
  // When this run first saw the failures that the cache does not date (entries written by an
  // earlier version), per save path; a failure not in it is first seen now.
  const std::map<PathText, FirstSighting>* first_seen = nullptr;
  StatusTime now;
  std::uint64_t wall_now = 0;
};

struct StatusReading {
  StatusCase what = StatusCase::AllSynced;
  StatusLine line = StatusLine::AllSynced;
  std::string line_text;  // the status line's words
  // The error of the first save that could not be read, for the status line's tooltip; points
  // into the cache, null when there is none.
  const std::string* first_error = nullptr;
  // Summaries or syncs on their way: the window's spinner.
  bool busy = false;
  TrayLook look;
  std::vector<FailingSave> failing;   // pointing into the state
  std::optional<StatusTime> changes;  // when time alone will change the reading
};

StatusReading read_status(const StatusInputs& in);

// What the tray keeps from one reading to the next.
struct TrayMemory {
  std::optional<StatusTime> unconfirmed_since;
  // First sightings of the failures the cache does not date.
  std::map<PathText, FirstSighting> failing;
  // The causes the player has been told about (or has seen in the window); a cause that clears
  // is forgotten, so that it is told again should it come back.
  std::set<std::string> told;
};

struct TrayReading {
  TrayLook look;
  bool to_sync = false;             // careers wait for a sync
  std::vector<TrayNotice> notices;  // causes that arose since the last reading
  // When time alone will change the reading; absent when only a change of the state can.
  std::optional<StatusTime> read_again_at;
};

TrayReading read_tray(const AppState& state, TrayMemory& memory, StatusTime now,
                      std::uint64_t wall_now);

// The local calendar day of a time in whole Unix seconds: "5 Mar 2026". Any thread.
std::string day_text(std::uint64_t wall_seconds);

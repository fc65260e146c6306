#pragma once
// A pause of syncing that the player asked for from the tray: while it lasts nothing is sent by
// itself (no summaries, no automatic syncs, no new look-up of the account); what the player asks
// for in the window still goes. It ends at its time, or when the player resumes or asks for a
// sync now. Kept in the settings (`paused_until`), so that a restart keeps it.

#include <cstdint>
#include <string>

#include "config/config.h"

enum class PauseLength { OneHour, EightHours, UntilTomorrow };

// The hour of the next day that "Until tomorrow" runs to, local time: past the evening's play
// and the night, before anyone starts the game again.
inline constexpr int kTomorrowHour = 4;

// When a pause asked for at `wall_now` ends, in whole Unix seconds.
std::uint64_t pause_end(PauseLength length, std::uint64_t wall_now);

// True while the settings hold a pause that has not ended by `wall_now`.
bool is_paused(const Config& config, std::uint64_t wall_now);

// The end of a pause as the player reads it, the local time, with the day when it is not the day
// of `wall_now`: "18:30", "04:00 on 15 Dec 2026".
std::string pause_end_text(std::uint64_t until, std::uint64_t wall_now);

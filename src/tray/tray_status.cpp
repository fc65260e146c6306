/*
 * Turns the shared AppState into what the tray and the window show. read_status derives the
 * window's status line, the tray's case with its mood and tooltip, the failing saves, and the next
 * moment the reading changes on its own. read_tray adds memory kept between calls: when an
 * unconfirmed account was first seen, when each undated failing save was first seen, and which
 * notices were already given. With that memory each notice appears once for each spell of its
 * cause. Scheduling uses the StatusTime clock, while save and pause limits use wall seconds.
 */
#include "tray/tray_status.h"

#include <algorithm>

#include "config/cache.h"
#include "platform/local_time.h"
#include "state/career_text.h"
#include "state/pause.h"

namespace {

constexpr char kSignedOutCause[] = "signed-out";
// The failing-save limit in whole seconds, so it can be added to wall-clock seconds.
constexpr std::uint64_t kFailingSaveSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kFailingSaveLimit).count();

// The name the player knows the career by: the club of its first manager, else the save's name.
std::string career_name(const SaveFile& save, const FileEntry& entry) {
  // An entry without a summary passes null to manager_club; an empty answer falls back to the
  // save's own name.
  const nlohmann::json* summary = entry.summary ? &entry.summary->value() : nullptr;
  return manager_club(summary).value_or(save.name);
}

// The career's latest save failed to be read or synced, and that failure is about the version on
// disk now (a newer version is asked about afresh).
const FileEntry* failed_entry(const CareerInputs& in, const SaveFile& latest, SyncStatus status) {
  const FileEntry* entry = in.cache.find(latest.path_key());
  // No cache entry, no recorded error, or a latest save already synced means it is not failing.
  if (entry == nullptr || !entry->error || status == SyncStatus::Synced) return nullptr;
  // An entry recorded for another size or mtime describes an older version, so a rewritten file is
  // judged afresh instead of inheriting the failure.
  if (entry->size != latest.size || entry->mtime != latest.mtime) return nullptr;
  return entry;
}

std::string count_text(std::size_t n, const char* one, const char* many) {
  // Singular only for exactly one: "1 save", but "0 saves" and "2 saves".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void changes_at(StatusReading& reading, StatusTime at) {
  // Keeps the earliest moment at which the reading goes stale; the first call sets it.
  reading.changes = reading.changes ? std::min(*reading.changes, at) : at;
}

bool pending(const AppState& state, const SaveFile& save) {
  return state.sync_pending.contains(save.path) || state.summarize_pending.contains(save.path);
}

// The failing latest saves of the careers, each with the moment it first failed.
std::vector<FailingSave> failing_saves(const StatusInputs& in) {
  const CareerInputs careers_in = career_inputs(in.state);
  const CareersWithStatus& careers = in.careers;
  std::vector<FailingSave> failing;
  for (std::size_t i = 0; i < careers.careers.size(); ++i) {
    // Only each career's first save, taken as its latest, is checked against the first of
    // statuses[i], which runs parallel to careers[i]; both front() calls need at least one entry.
    const SaveFile& latest = *careers.careers[i].saves.front();
    const FileEntry* entry = failed_entry(careers_in, latest, careers.statuses[i].front());
    if (entry == nullptr) continue;
    // since starts at now and dated at false: a failure with no better date counts from this
    // reading.
    FailingSave save{&latest, entry, in.wall_now, false};
    // A date stored with the cache entry wins and marks the save dated, so read_tray does not
    // track it in its own memory.
    if (entry->error_since) {
      save.since = *entry->error_since;
      save.dated = true;
    } else if (in.first_seen != nullptr) {
      // Otherwise the date remembered from an earlier reading holds only while size and mtime
      // still match; a rewritten file starts over at now.
      if (auto seen = in.first_seen->find(latest.path); seen != in.first_seen->end() &&
                                                        seen->second.size == latest.size &&
                                                        seen->second.mtime == latest.mtime) {
        save.since = seen->second.since;
      }
    }
    failing.push_back(save);
  }
  return failing;
}

std::string line_text(StatusLine line, std::size_t count, const std::string& pause_end) {
  switch (line) {
    case StatusLine::NoSavesFolder:
      return "No saves folder";
    case StatusLine::Paused:
      return "Paused until " + pause_end;
    case StatusLine::ToSync:
      return count_text(count, "career", "careers") + " to sync";
    case StatusLine::CouldNotRead:
      return "\u26A0 " + count_text(count, "save", "saves") + " could not be read";
    case StatusLine::AllSynced:
      break;
  }
  // AllSynced leaves the switch to reach this return, as does any value outside the enum.
  return "\u2714 All careers synced";
}

std::string tooltip(StatusCase what, std::size_t count, const std::string& pause_end) {
  switch (what) {
    case StatusCase::NotSignedIn:
      return "Kestrow: not signed in";
    case StatusCase::SignInAgain:
      return "Kestrow: sign in again";
    case StatusCase::Connecting:
      return "Kestrow: connecting\u2026";
    case StatusCase::NeedsAttention:
      return "Kestrow: " + count_text(count, "save needs", "saves need") + " attention";
    case StatusCase::NoSavesFolder:
      return "Kestrow: no saves folder found";
    case StatusCase::Paused:
      return "Kestrow: paused until " + pause_end;
    case StatusCase::Syncing:
      return "Kestrow: syncing " + count_text(count, "career", "careers");
    case StatusCase::ToSync:
      return "Kestrow: " + count_text(count, "career", "careers") + " to sync";
    case StatusCase::CouldNotRead:
      return "Kestrow: " + count_text(count, "save", "saves") + " could not be read";
    case StatusCase::AllSynced:
      break;
  }
  return "Kestrow: all careers synced";
}

// Only the two cases the player must act on mark the icon for attention; every case not listed is
// idle.
TrayMood mood_of(StatusCase what) {
  switch (what) {
    case StatusCase::SignInAgain:
    case StatusCase::NeedsAttention:
      return TrayMood::Attention;
    case StatusCase::Syncing:
      return TrayMood::Syncing;
    default:
      return TrayMood::Idle;
  }
}

}  // namespace

StatusReading read_status(const StatusInputs& in) {
  const AppState& state = in.state;
  StatusReading reading;
  // Busy while any save waits to be synced or summarized, whichever careers list it.
  reading.busy = !state.sync_pending.empty() || !state.summarize_pending.empty();
  reading.failing = failing_saves(in);

  // The service's sign-out counts only while no token is held, so a new token overrides the flag
  // here.
  const bool signed_out_by_service = !state.token && state.signed_out_by_service;
  bool unconfirmed_too_long = false;
  // A token without an account turns into SignInAgain once kUnconfirmedAccountLimit has passed
  // since it was first seen; before that the deadline is scheduled as the next change.
  if (state.token && !state.account && in.unconfirmed_since) {
    const auto limit = *in.unconfirmed_since + kUnconfirmedAccountLimit;
    unconfirmed_too_long = in.now >= limit;
    if (!unconfirmed_too_long) changes_at(reading, limit);
  }

  std::size_t failing_too_long = 0;
  for (FailingSave& failing : reading.failing) {
    // Say the limit is 3600 s and a save has failed since 1000: at wall_now 2000 the reading
    // changes 2600 s later on the monotonic clock, and at 4600 the save is flagged too long.
    const std::uint64_t limit = failing.since + kFailingSaveSeconds;
    if (in.wall_now < limit) {
      changes_at(reading, in.now + std::chrono::seconds(limit - in.wall_now));
      continue;
    }
    failing.too_long = true;
    ++failing_too_long;
  }

  const bool paused = is_paused(state.config, in.wall_now);
  std::string pause_end;
  if (paused) {
    const std::uint64_t until = *state.config.paused_until;
    pause_end = pause_end_text(until, in.wall_now);
    // The pause's end is both shown as text and scheduled as a change, so the tray leaves Paused
    // without another state change.
    changes_at(reading, in.now + std::chrono::seconds(until - in.wall_now));
  }

  // The status line, in the window's own order.
  const std::size_t to_sync = in.careers.to_sync.size();
  // A folder counts as present when one was found or the player chose a games folder.
  const bool no_folder = state.folders.empty() && !state.config.games_dir;
  // No folder beats paused, paused beats careers to sync, and those beat unreadable saves; with
  // none of them the line keeps its default.
  if (no_folder) {
    reading.line = StatusLine::NoSavesFolder;
  } else if (paused) {
    reading.line = StatusLine::Paused;
  } else if (to_sync > 0) {
    reading.line = StatusLine::ToSync;
  } else if (!reading.failing.empty()) {
    reading.line = StatusLine::CouldNotRead;
  }
  // Points at the error recorded in the first failing save's cache entry.
  if (!reading.failing.empty()) reading.first_error = &*reading.failing.front().entry->error;
  // The count is the careers to sync for that line, else the failing saves; the no-folder and
  // paused texts ignore it.
  const std::size_t line_count =
      reading.line == StatusLine::ToSync ? to_sync : reading.failing.size();
  reading.line_text = line_text(reading.line, line_count, pause_end);

  // The tray's case: what the player must act on first, then what goes on, then what is.
  std::size_t count = 0;
  if (!state.token) {
    reading.what = signed_out_by_service ? StatusCase::SignInAgain : StatusCase::NotSignedIn;
  } else if (!state.account) {
    reading.what = unconfirmed_too_long ? StatusCase::SignInAgain : StatusCase::Connecting;
  } else if (failing_too_long > 0) {
    reading.what = StatusCase::NeedsAttention;
    count = failing_too_long;
  } else if (no_folder) {
    reading.what = StatusCase::NoSavesFolder;
  } else if (paused) {
    reading.what = StatusCase::Paused;
  } else if (reading.busy) {
    reading.what = StatusCase::Syncing;
    // A pending save not listed (any more) still counts as one career on its way.
    for (const Career& career : in.careers.careers) {
      const auto& saves = career.saves;
      if (std::any_of(saves.begin(), saves.end(),
                      [&](const SaveFile* save) { return pending(state, *save); })) {
        ++count;
      }
    }
    // Busy with no listed career pending, as when only a save no career lists is pending, still
    // reads as syncing 1 career.
    count = std::max<std::size_t>(count, 1);
  } else if (to_sync > 0) {
    reading.what = StatusCase::ToSync;
    count = to_sync;
  } else if (!reading.failing.empty()) {
    reading.what = StatusCase::CouldNotRead;
    count = reading.failing.size();
  }
  reading.look = {mood_of(reading.what), tooltip(reading.what, count, pause_end)};
  return reading;
}

TrayReading read_tray(const AppState& state, TrayMemory& memory, StatusTime now,
                      std::uint64_t wall_now) {
  // The first reading with a token but no account starts the clock; any other state clears it, so
  // a later unconfirmed spell is timed afresh.
  if (state.token && !state.account) {
    if (!memory.unconfirmed_since) memory.unconfirmed_since = now;
  } else {
    memory.unconfirmed_since.reset();
  }
  const CareersWithStatus careers = careers_with_status(career_inputs(state));
  const StatusReading status =
      read_status({state, careers, memory.unconfirmed_since, &memory.failing, now, wall_now});

  std::vector<TrayNotice> causes;
  // The cause key, not the text, decides whether a notice was already given.
  if (!state.token && state.signed_out_by_service) {
    causes.push_back({kSignedOutCause, "Kestrow signed you out. Open Kestrow to sign in again."});
  }
  // Rebuilt on each call from this reading's undated failures only, so a save that stops failing,
  // or gains a stored date, is forgotten.
  std::map<PathText, FirstSighting> first_seen;
  for (const FailingSave& failing : status.failing) {
    if (!failing.dated) {
      first_seen.emplace(failing.save->path,
                         FirstSighting{failing.save->size, failing.save->mtime, failing.since});
    }
    // Only saves past the limit raise a notice, keyed by their cache key so that each save gets
    // its own.
    if (!failing.too_long) continue;
    causes.push_back({"save:" + cache_key(std::filesystem::path(failing.save->path)),
                      "Kestrow could not sync " + career_name(*failing.save, *failing.entry) +
                          " since " + day_text(failing.since) + ". Open Kestrow to see why."});
  }
  memory.failing = std::move(first_seen);

  TrayReading reading{status.look, !careers.to_sync.empty(), {}, status.changes};
  std::set<std::string> active;
  // A cause active in the previous reading is not repeated; one that drops out for a reading and
  // then returns is given again.
  for (TrayNotice& cause : causes) {
    active.insert(cause.cause);
    if (!memory.told.contains(cause.cause)) reading.notices.push_back(std::move(cause));
  }
  memory.told = std::move(active);
  return reading;
}

std::string day_text(std::uint64_t wall_seconds) {
  const auto local = platform::local_time(wall_seconds);
  // A wall time the platform cannot turn into local time reads as "?".
  if (!local) return "?";
  return day_month_year(static_cast<unsigned>(local->day), static_cast<unsigned>(local->month),
                        std::to_string(local->year));
}

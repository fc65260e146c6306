/*
 * Works out the tray's mood, tooltip text and new notices from the locked state and TrayMemory.
 * read_tray collects causes (signed out by the service, a latest save failing past its limit) and
 * tracks since when a token has lacked its account and since when each save version has failed. It
 * picks the look by priority: attention, then syncing, then idle. Only causes missing from
 * memory.told become notices. It also sets read_again_at to the earliest limit still ahead, so the
 * caller can read again when time alone would change the result. The memory's maps and sets are
 * rebuilt on each call.
 */
#include "app/tray_status.h"

#include <algorithm>
#include <ctime>

#include "api/json_read.h"
#include "config/cache.h"
#include "state/careers.h"

namespace {

// Key of the signed-out cause in TrayNotice::cause and in TrayMemory::told.
constexpr char kSignedOutCause[] = "signed-out";

// The club of the save's first manager, which names the career to the player; the save's own
// name when the summary names none (or there is no summary at all).
std::string career_name(const SaveFile& save, const FileEntry& entry) {
  // Each lookup below yields null when its step is missing, so a missing summary, humans list,
  // first element or club all end in save.name; so does an empty club.
  const nlohmann::json* summary = entry.summary ? &entry.summary->value() : nullptr;
  const nlohmann::json* humans =
      summary != nullptr ? json_read::member(*summary, "humans") : nullptr;
  const nlohmann::json* first = humans != nullptr ? json_read::element(*humans, 0) : nullptr;
  const auto club = first != nullptr ? json_read::text(*first, "club") : std::nullopt;
  return club && !club->empty() ? *club : save.name;
}

// The career's latest save failed to be read or synced, and that failure is about the version on
// disk now (a newer version is asked about afresh).
const FileEntry* failed_entry(const CareerInputs& in, const SaveFile& latest, SyncStatus status) {
  const FileEntry* entry = in.cache.find(latest.path_key());
  // Not failing when there is no cache entry, the entry has no error, or the status says synced
  // anyway.
  if (entry == nullptr || !entry->error || status == SyncStatus::Synced) return nullptr;
  // The recorded error belongs to an older version of the file when its size or mtime differs.
  if (entry->size != latest.size || entry->mtime != latest.mtime) return nullptr;
  return entry;
}

std::string count_text(std::size_t n, const char* one, const char* many) {
  // For example n=1 gives "1 save needs", and n=3 gives "3 saves need".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void read_again_at(TrayReading& reading, TrayMemory::Time at) {
  // Keeps the earliest of all deadlines seen in this reading.
  reading.read_again_at = reading.read_again_at ? std::min(*reading.read_again_at, at) : at;
}

}  // namespace

TrayReading read_tray(const AppState& state, TrayMemory& memory, TrayMemory::Time now,
                      std::uint64_t wall_now) {
  TrayReading reading;
  std::vector<TrayNotice> causes;

  // Only a sign-out the service caused counts; with no token and no such flag the tray stays
  // quiet.
  const bool signed_out = !state.token && state.signed_out_by_service;
  if (signed_out) {
    causes.push_back({kSignedOutCause, "Kestrow signed you out. Open Kestrow to sign in again."});
  }
  if (state.token && !state.account) {
    // The first moment is kept across readings. It is cleared once the account arrives or the
    // token goes away.
    if (!memory.unconfirmed_since) memory.unconfirmed_since = now;
  } else {
    memory.unconfirmed_since.reset();
  }
  bool unconfirmed_too_long = false;
  if (memory.unconfirmed_since) {
    const auto limit = *memory.unconfirmed_since + kUnconfirmedAccountLimit;
    // For example, unconfirmed since T: at T+10 min the limit T+30 min is ahead, so read_again_at
    // becomes T+30. At T+30 or later it counts as too long.
    unconfirmed_too_long = now >= limit;
    if (!unconfirmed_too_long) read_again_at(reading, limit);
  }

  const CareerInputs in = career_inputs(state);
  const CareersWithStatus careers = careers_with_status(in);
  std::map<PathText, TrayMemory::Failure> failing;
  std::size_t failing_too_long = 0;
  std::size_t careers_pending = 0;
  for (std::size_t i = 0; i < careers.careers.size(); ++i) {
    const auto& saves = careers.careers[i].saves;
    if (std::any_of(saves.begin(), saves.end(), [&](const SaveFile* save) {
          return state.sync_pending.contains(save->path) ||
                 state.summarize_pending.contains(save->path);
        })) {
      ++careers_pending;
    }
    // The first save of each career is taken as its latest, and statuses[i].front() is that save's
    // status; each career is assumed to hold at least one save.
    const SaveFile& latest = *saves.front();
    const FileEntry* entry = failed_entry(in, latest, careers.statuses[i].front());
    if (entry == nullptr) continue;
    TrayMemory::Failure failure{latest.size, latest.mtime, now, wall_now};
    // The original start time is kept only for the same path at the same size and mtime; a newer
    // version of the file starts a new clock at now and wall_now.
    if (auto seen = memory.failing.find(latest.path); seen != memory.failing.end() &&
                                                      seen->second.size == latest.size &&
                                                      seen->second.mtime == latest.mtime) {
      failure = seen->second;
    }
    // Only saves still failing go into the new map, so recovered or replaced saves drop out of
    // memory.
    failing.emplace(latest.path, failure);
    const auto limit = failure.since + kFailingSaveLimit;
    if (now < limit) {
      read_again_at(reading, limit);
      continue;
    }
    ++failing_too_long;
    causes.push_back({"save:" + cache_key(std::filesystem::path(latest.path)),
                      "Kestrow could not sync " + career_name(latest, *entry) + " since " +
                          day_text(failure.wall_since) + ". Open Kestrow to see why."});
  }
  memory.failing = std::move(failing);

  // Sign-in problems outrank failing saves, which outrank pending work.
  if (signed_out || unconfirmed_too_long) {
    reading.look = {TrayMood::Attention, "Kestrow: sign in again"};
  } else if (failing_too_long > 0) {
    reading.look = {
        TrayMood::Attention,
        "Kestrow: " + count_text(failing_too_long, "save needs", "saves need") + " attention"};
  } else if (!state.sync_pending.empty() || !state.summarize_pending.empty()) {
    // A pending save not listed (any more) still counts as one career on its way.
    reading.look = {TrayMood::Syncing,
                    "Kestrow: syncing " +
                        count_text(std::max<std::size_t>(careers_pending, 1), "career", "careers")};
  } else {
    reading.look = {TrayMood::Idle, "Kestrow: all careers synced"};
  }

  std::set<std::string> active;
  for (TrayNotice& cause : causes) {
    active.insert(cause.cause);
    // A cause becomes a notice only the first reading it appears; while it stays active it is
    // already in told.
    if (!memory.told.contains(cause.cause)) reading.notices.push_back(std::move(cause));
  }
  // Causes that cleared are left out, so they are announced again if they return.
  memory.told = std::move(active);
  return reading;
}

std::string day_text(std::uint64_t wall_seconds) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Whole Unix seconds are assumed to fit time_t unchanged.
  const std::time_t time = static_cast<std::time_t>(wall_seconds);
  // Only the tray's own thread asks for local days, so the shared result is not overwritten
  // under it.
  const std::tm* local = std::localtime(&time);
  // localtime fails, for example, for times it cannot represent; the day then reads "?".
  if (local == nullptr) return "?";
  // tm_mon is 0 to 11 and indexes the month names; tm_year counts from 1900.
  return std::to_string(local->tm_mday) + " " + kMonths[local->tm_mon] + " " +
         std::to_string(local->tm_year + 1900);
}

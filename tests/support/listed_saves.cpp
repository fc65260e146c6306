/*
 * Places a save in the state's newest-first list and fills its cache entry, and drains a job queue
 * keeping only the syncs.
 */
#include "support/listed_saves.h"

#include <variant>

#include "config/cache.h"

SaveFile list_save(AppState& state, SaveFile save, const std::optional<nlohmann::json>& summary) {
  auto at = state.saves.begin();
  // Skips every save at least as new, so with times 30 and 20 listed, a new 20 lands after the old
  // 20.
  while (at != state.saves.end() && at->mtime >= save.mtime)
    ++at;
  state.saves.insert(at, save);
  if (summary) {
    FileEntry& entry = state.cache.entry(cache_key(save.path));
    entry.size = save.size;
    entry.mtime = save.mtime;
    entry.summary = *summary;
  }
  return save;
}

std::vector<job::Sync> take_syncs(Receiver<Job>& jobs) {
  std::vector<job::Sync> syncs;
  while (auto job = jobs.try_receive()) {
    if (auto* sync = std::get_if<job::Sync>(&*job)) syncs.push_back(*sync);
  }
  return syncs;
}

#include "state/careers.h"

#include <algorithm>
#include <unordered_map>

#include "api/json_read.h"

namespace {

struct CareerKeyHash {
  std::size_t operator()(const CareerKey& k) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(k.save_id);
    h ^= std::hash<std::string>{}(k.date_created) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint64_t>{}(k.created_on_build) + 0x9e3779b97f4a7c15ULL + (h << 6) +
         (h >> 2);
    return h;
  }
};

bool newer(const SaveFile& a, const SaveFile& b) {
  return a.mtime > b.mtime;
}

bool needs_sync(SyncStatus status) {
  return status == SyncStatus::NotSynced || status == SyncStatus::Changed;
}

}  // namespace

CareerInputs career_inputs(const AppState& state) {
  return {state.saves, state.cache, state.sync_pending, state.checkpoints};
}

std::optional<CachedSummary> cached_summary(const CareerInputs& in, const SaveFile& save) {
  const FileEntry* entry = in.cache.find(cache_key(save.path));
  if (entry == nullptr || !entry->summary) return std::nullopt;
  return CachedSummary{&*entry->summary, entry->size == save.size && entry->mtime == save.mtime};
}

std::optional<CareerKey> career_key(const nlohmann::json& summary) {
  auto save_id = json_read::integer(summary, "save_id");
  auto date_created = json_read::text(summary, "date_created");
  auto created_on_build = json_read::integer(summary, "created_on_build");
  if (!save_id || !date_created || !created_on_build) return std::nullopt;
  return CareerKey{*save_id, std::move(*date_created), *created_on_build};
}

std::optional<Checkpoint> checkpoint_of(const nlohmann::json& summary) {
  auto key = career_key(summary);
  auto ingame_date = json_read::text(summary, "ingame_date");
  auto game_time_seconds = json_read::integer(summary, "game_time_seconds");
  if (!key || !ingame_date || !game_time_seconds) return std::nullopt;
  return Checkpoint{key->save_id, std::move(key->date_created), key->created_on_build,
                    std::move(*ingame_date), *game_time_seconds};
}

std::vector<Career> careers(const CareerInputs& in) {
  // A save whose summary changed since (stale) stays in the career its summary names until the
  // new summary arrives.
  std::unordered_map<CareerKey, std::size_t, CareerKeyHash> group_of;
  std::vector<Career> keyed;
  std::vector<Career> keyless;
  for (const SaveFile& save : in.saves) {
    auto summary = cached_summary(in, save);
    auto key = summary ? career_key(*summary->summary) : std::nullopt;
    if (!key) {
      keyless.push_back(Career{{save}, std::nullopt});
      continue;
    }
    auto [it, added] = group_of.try_emplace(*key, keyed.size());
    if (added) keyed.push_back(Career{{}, std::move(key)});
    keyed[it->second].saves.push_back(save);
  }

  std::sort(keyed.begin(), keyed.end(),
            [](const Career& a, const Career& b) { return *a.key < *b.key; });
  for (Career& career : keyed)
    std::stable_sort(career.saves.begin(), career.saves.end(), newer);

  std::vector<Career> result = std::move(keyed);
  result.reserve(result.size() + keyless.size());
  std::move(keyless.begin(), keyless.end(), std::back_inserter(result));
  std::stable_sort(result.begin(), result.end(), [](const Career& a, const Career& b) {
    return newer(a.saves.front(), b.saves.front());
  });
  return result;
}

SyncStatus sync_status(const CareerInputs& in, const SaveFile& save) {
  if (in.sync_pending.contains(save.path)) return SyncStatus::Syncing;
  const FileEntry* entry = in.cache.find(cache_key(save.path));
  if (entry == nullptr) return SyncStatus::NotSynced;
  // The service already holds exactly this state of the career, whoever sent it.
  if (entry->summary && entry->size == save.size && entry->mtime == save.mtime &&
      !in.checkpoints.empty()) {
    auto checkpoint = checkpoint_of(*entry->summary);
    if (checkpoint && in.checkpoints.contains(*checkpoint)) return SyncStatus::Synced;
  }
  if (!entry->synced_mtime) return SyncStatus::NotSynced;
  if (*entry->synced_mtime < save.mtime) return SyncStatus::Changed;
  return SyncStatus::Synced;
}

std::vector<SaveFile> careers_to_sync(const CareerInputs& in) {
  std::vector<SaveFile> result;
  for (const Career& career : careers(in)) {
    if (!career.key) continue;
    const SaveFile& latest = career.saves.front();
    if (needs_sync(sync_status(in, latest))) result.push_back(latest);
  }
  return result;
}

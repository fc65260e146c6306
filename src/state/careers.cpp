#include "state/careers.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "api/json_read.h"

namespace {

// A career key read in place from a summary, so grouping copies no text.
struct KeyView {
  std::uint64_t save_id = 0;
  std::string_view date_created;  // compared byte by byte, a proper prefix first
  std::uint64_t created_on_build = 0;

  auto operator<=>(const KeyView&) const = default;
  bool operator==(const KeyView&) const = default;
};

struct KeyViewHash {
  std::size_t operator()(const KeyView& k) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(k.save_id);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(k.date_created));
    mix(std::hash<std::uint64_t>{}(k.created_on_build));
    return h;
  }
};

const std::string* text_member(const nlohmann::json& value, std::string_view name) {
  const nlohmann::json* member = json_read::member(value, name);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>()
                                                  : nullptr;
}

std::optional<KeyView> key_view(const nlohmann::json& summary) {
  auto save_id = json_read::integer(summary, "save_id");
  const std::string* date_created = text_member(summary, "date_created");
  auto created_on_build = json_read::integer(summary, "created_on_build");
  if (!save_id || date_created == nullptr || !created_on_build) return std::nullopt;
  return KeyView{*save_id, *date_created, *created_on_build};
}

std::optional<CheckpointView> checkpoint_view(const nlohmann::json& summary,
                                              const std::optional<KeyView>& key) {
  if (!key) return std::nullopt;
  const std::string* ingame_date = text_member(summary, "ingame_date");
  auto game_time_seconds = json_read::integer(summary, "game_time_seconds");
  if (ingame_date == nullptr || !game_time_seconds) return std::nullopt;
  return CheckpointView(key->save_id, key->date_created, key->created_on_build, *ingame_date,
                        *game_time_seconds);
}

bool needs_sync(SyncStatus status) {
  return status == SyncStatus::NotSynced || status == SyncStatus::Changed;
}

// What one cache lookup tells about a save.
struct SaveFacts {
  std::optional<KeyView> key;  // from its summary, current or stale
  SyncStatus status = SyncStatus::NotSynced;
};

// The rules of `sync_status`, given the save's cache entry and its key.
SyncStatus status_of(const CareerInputs& in, bool pending, const SaveFile& save,
                     const FileEntry* entry, const std::optional<KeyView>& key) {
  if (pending) return SyncStatus::Syncing;
  if (entry == nullptr) return SyncStatus::NotSynced;
  // The service already holds exactly this state of the career, whoever sent it.
  if (entry->summary && entry->size == save.size && entry->mtime == save.mtime &&
      !in.checkpoints.empty()) {
    auto checkpoint = checkpoint_view(*entry->summary, key);
    if (checkpoint && in.checkpoints.contains(*checkpoint)) return SyncStatus::Synced;
  }
  if (!entry->synced_mtime) return SyncStatus::NotSynced;
  if (*entry->synced_mtime < save.mtime) return SyncStatus::Changed;
  return SyncStatus::Synced;
}

// The pending syncs by path text, so that each save is checked with one hash lookup.
class PendingPaths {
 public:
  explicit PendingPaths(const std::set<std::filesystem::path>& pending) {
    texts_.reserve(pending.size());
    for (const auto& path : pending)
      texts_.insert(path.native());
  }
  bool contains(const std::filesystem::path& path) const {
    return !texts_.empty() && texts_.contains(path.native());
  }

 private:
  std::unordered_set<std::filesystem::path::string_type> texts_;
};

SaveFacts facts_of(const CareerInputs& in, const PendingPaths& pending, const SaveFile& save) {
  const FileEntry* entry = in.cache.find_save(save.path);
  SaveFacts facts;
  if (entry != nullptr && entry->summary) facts.key = key_view(*entry->summary);
  facts.status = status_of(in, pending.contains(save.path), save, entry, facts.key);
  return facts;
}

}  // namespace

CareerInputs career_inputs(const AppState& state) {
  return {state.saves, state.cache, state.sync_pending, state.checkpoints};
}

std::optional<CachedSummary> cached_summary(const CareerInputs& in, const SaveFile& save) {
  const FileEntry* entry = in.cache.find_save(save.path);
  if (entry == nullptr || !entry->summary) return std::nullopt;
  return CachedSummary{&*entry->summary, entry->size == save.size && entry->mtime == save.mtime};
}

std::optional<CareerKey> career_key(const nlohmann::json& summary) {
  auto key = key_view(summary);
  if (!key) return std::nullopt;
  return CareerKey{key->save_id, std::string(key->date_created), key->created_on_build};
}

std::optional<Checkpoint> checkpoint_of(const nlohmann::json& summary) {
  auto view = checkpoint_view(summary, key_view(summary));
  if (!view) return std::nullopt;
  return Checkpoint{view->save_id, std::string(view->date_created), view->created_on_build,
                    std::string(view->ingame_date), view->game_time_seconds};
}

CareersWithStatus careers_with_status(const CareerInputs& in) {
  const PendingPaths pending(in.sync_pending);
  std::vector<SaveFacts> facts;
  facts.reserve(in.saves.size());
  for (const SaveFile& save : in.saves)
    facts.push_back(facts_of(in, pending, save));

  // Keyed groups in key order, then one keyless group per save in save order. A save whose
  // summary is stale stays in the career it names until the new summary arrives.
  struct Group {
    std::optional<KeyView> key;
    std::vector<std::size_t> saves;  // indices into in.saves
  };
  std::vector<Group> groups;
  std::vector<std::size_t> keyless;
  std::unordered_map<KeyView, std::size_t, KeyViewHash> group_of;
  group_of.reserve(in.saves.size());
  for (std::size_t i = 0; i < in.saves.size(); ++i) {
    if (!facts[i].key) {
      keyless.push_back(i);
      continue;
    }
    auto [it, added] = group_of.try_emplace(*facts[i].key, groups.size());
    if (added) groups.push_back(Group{facts[i].key, {}});
    groups[it->second].saves.push_back(i);
  }
  std::sort(groups.begin(), groups.end(),
            [](const Group& a, const Group& b) { return *a.key < *b.key; });
  const auto newer = [&](std::size_t a, std::size_t b) {
    return in.saves[a].mtime > in.saves[b].mtime;
  };
  for (Group& group : groups)
    std::stable_sort(group.saves.begin(), group.saves.end(), newer);
  for (std::size_t i : keyless)
    groups.push_back(Group{std::nullopt, {i}});

  // Newest career first; careers whose latest saves have the same time keep the order above.
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return newer(groups[a].saves.front(), groups[b].saves.front());
  });

  CareersWithStatus result;
  result.careers.reserve(order.size());
  result.statuses.reserve(order.size());
  for (std::size_t g : order) {
    const Group& group = groups[g];
    Career career;
    std::vector<SyncStatus> statuses;
    career.saves.reserve(group.saves.size());
    statuses.reserve(group.saves.size());
    for (std::size_t i : group.saves) {
      career.saves.push_back(&in.saves[i]);
      statuses.push_back(facts[i].status);
    }
    if (group.key) {
      career.key = CareerKey{group.key->save_id, std::string(group.key->date_created),
                             group.key->created_on_build};
      if (needs_sync(statuses.front())) result.to_sync.push_back(*career.saves.front());
    }
    result.careers.push_back(std::move(career));
    result.statuses.push_back(std::move(statuses));
  }
  return result;
}

std::vector<Career> careers(const CareerInputs& in) {
  return careers_with_status(in).careers;
}

SyncStatus sync_status(const CareerInputs& in, const SaveFile& save) {
  const bool pending = !in.sync_pending.empty() && in.sync_pending.contains(save.path);
  const FileEntry* entry = in.cache.find_save(save.path);
  std::optional<KeyView> key;
  if (entry != nullptr && entry->summary) key = key_view(*entry->summary);
  return status_of(in, pending, save, entry, key);
}

std::vector<SaveFile> careers_to_sync(const CareerInputs& in) {
  return careers_with_status(in).to_sync;
}

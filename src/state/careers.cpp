#include "state/careers.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_set>

#include "config/path_key.h"
#include "platform/text.h"

namespace {

bool needs_sync(SyncStatus status) {
  return status == SyncStatus::NotSynced || status == SyncStatus::Changed;
}

// The pending syncs by path text, so that a save is checked with its ready-made key.
class PendingPaths {
 public:
  explicit PendingPaths(const PathSet& pending) : paths_(pending) {
    texts_.reserve(pending.size());
    for (const auto& path : pending)
      texts_.insert(platform::native_to_text(path));
  }
  bool contains(const SaveFile& save) const {
    // Equal paths have equal texts; the paths decide, as distinct paths that are not valid text
    // can share one.
    return !texts_.empty() && texts_.contains(save.path_key()) && paths_.contains(save.path);
  }

 private:
  const PathSet& paths_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
};

// The rules of `sync_status`, given whether the save is pending and its cache entry.
SyncStatus status_of(const CareerInputs& in, bool pending, const SaveFile& save,
                     const FileEntry* entry) {
  if (pending) return SyncStatus::Syncing;
  if (entry == nullptr) return SyncStatus::NotSynced;
  // The service already holds exactly this state of the career, whoever sent it.
  if (entry->summary && entry->size == save.size && entry->mtime == save.mtime &&
      !in.checkpoints.empty()) {
    const SaveSummary& summary = *entry->summary;
    if (summary.checkpoint() &&
        in.checkpoints.contains(HashedCheckpoint{*summary.checkpoint(), summary.checkpoint_hash()}))
      return SyncStatus::Synced;
  }
  if (!entry->synced_mtime) return SyncStatus::NotSynced;
  if (*entry->synced_mtime < save.mtime) return SyncStatus::Changed;
  return SyncStatus::Synced;
}

// The summary that names the save's career (current or stale), or null.
const SaveSummary* keyed_summary(const FileEntry* entry) {
  if (entry == nullptr || !entry->summary || !entry->summary->key()) return nullptr;
  return &*entry->summary;
}

constexpr std::uint32_t kNone = UINT32_MAX;

// Gives every save with a career key the number of its group, numbering the groups in the order
// their first saves appear; an open-addressing table on the keys' stored hashes, so grouping a
// frame's saves hashes no text and allocates only the table.
class KeyGroups {
 public:
  explicit KeyGroups(std::size_t saves) {
    std::size_t size = 16;
    while (size < saves + saves / 3)  // at most three quarters full
      size *= 2;
    slots_.assign(size, kNone);
    firsts_.reserve(saves);
  }

  std::uint32_t group_of(const SaveSummary& summary) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = summary.key_hash() & mask;; i = (i + 1) & mask) {
      const std::uint32_t group = slots_[i];
      if (group == kNone) {
        slots_[i] = static_cast<std::uint32_t>(firsts_.size());
        firsts_.push_back(&summary);
        return slots_[i];
      }
      const SaveSummary& first = *firsts_[group];
      if (first.key_hash() == summary.key_hash() && *first.key() == *summary.key()) return group;
    }
  }
  std::size_t count() const { return firsts_.size(); }
  const CareerKey& key(std::uint32_t group) const { return *firsts_[group]->key(); }

 private:
  std::vector<std::uint32_t> slots_;
  std::vector<const SaveSummary*> firsts_;  // a summary naming each group's key
};

}  // namespace

CareerInputs career_inputs(const AppState& state) {
  return {state.saves, state.cache, state.sync_pending, state.checkpoints};
}

std::optional<CachedSummary> cached_summary(const CareerInputs& in, const SaveFile& save) {
  const FileEntry* entry = in.cache.find(save.path_key());
  if (entry == nullptr || !entry->summary) return std::nullopt;
  return CachedSummary{&entry->summary->value(),
                       entry->size == save.size && entry->mtime == save.mtime};
}

CareersWithStatus careers_with_status(const CareerInputs& in) {
  const std::size_t n = in.saves.size();
  const PendingPaths pending(in.sync_pending);

  // One cache lookup per save: its status, its group when its summary names a career, and
  // whether it could not be read.
  std::vector<SyncStatus> status(n);
  std::vector<std::uint32_t> group_of(n, kNone);
  KeyGroups keyed(n);
  std::size_t unread = 0;
  const std::string* first_unread_error = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const SaveFile& save = in.saves[i];
    const FileEntry* entry = in.cache.find(save.path_key());
    status[i] = status_of(in, pending.contains(save), save, entry);
    if (const SaveSummary* summary = keyed_summary(entry)) group_of[i] = keyed.group_of(*summary);
    if (entry != nullptr && !entry->summary && entry->error) {
      if (unread++ == 0) first_unread_error = &*entry->error;
    }
  }

  // The saves of every keyed group side by side, in save order; then each group newest first.
  // A save whose summary is stale stays in the career it names until the new summary arrives.
  const std::size_t groups = keyed.count();
  std::vector<std::uint32_t> start(groups + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (group_of[i] != kNone) ++start[group_of[i] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<std::uint32_t> members(start.back());
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      if (group_of[i] != kNone) members[next[group_of[i]]++] = static_cast<std::uint32_t>(i);
  }
  const auto newer = [&](std::uint32_t a, std::uint32_t b) {
    return in.saves[a].mtime > in.saves[b].mtime;
  };
  for (std::size_t g = 0; g < groups; ++g) {
    const auto first = members.begin() + start[g], last = members.begin() + start[g + 1];
    if (!std::is_sorted(first, last, newer)) std::stable_sort(first, last, newer);
  }

  // A career is a range of `members` (keyed) or a single save (keyless). Keyed careers in key
  // order, then the keyless ones in save order.
  struct Span {
    std::uint32_t first;  // into members, or the save itself when keyless
    std::uint32_t count;  // 0 for a keyless career
    std::uint32_t group;
  };
  std::vector<Span> order;
  order.reserve(n);
  for (std::uint32_t g = 0; g < groups; ++g)
    order.push_back(Span{start[g], start[g + 1] - start[g], g});
  std::sort(order.begin(), order.end(),
            [&](const Span& a, const Span& b) { return keyed.key(a.group) < keyed.key(b.group); });
  for (std::size_t i = 0; i < n; ++i)
    if (group_of[i] == kNone) order.push_back(Span{static_cast<std::uint32_t>(i), 0, kNone});
  const auto latest = [&](const Span& span) {
    return span.count ? members[span.first] : span.first;
  };

  // Newest career first; careers whose latest saves have the same time keep the order above.
  std::stable_sort(order.begin(), order.end(),
                   [&](const Span& a, const Span& b) { return newer(latest(a), latest(b)); });

  // Every save appears in exactly one career: the storage is filled once, then viewed.
  CareersWithStatus result;
  result.unread = unread;
  result.first_unread_error = first_unread_error;
  result.saves_.reserve(n);
  result.statuses_.reserve(n);
  for (const Span& span : order) {
    const std::uint32_t count = span.count ? span.count : 1;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t i = span.count ? members[span.first + k] : span.first;
      result.saves_.push_back(&in.saves[i]);
      result.statuses_.push_back(status[i]);
    }
  }
  result.careers.reserve(order.size());
  result.statuses.reserve(order.size());
  std::size_t at = 0;
  for (const Span& span : order) {
    const std::size_t count = span.count ? span.count : 1;
    Career career{std::span(result.saves_).subspan(at, count)};
    result.statuses.push_back(std::span(result.statuses_).subspan(at, count));
    at += count;
    if (span.count) {
      career.key = &keyed.key(span.group);
      // A save whose data lives only in the cloud cannot be read, so it is not offered to sync.
      if (needs_sync(result.statuses.back().front()) && !career.saves.front()->online_only)
        result.to_sync.push_back(career.saves.front());
    }
    result.careers.push_back(career);
  }
  return result;
}

SyncStatus sync_status(const CareerInputs& in, const SaveFile& save) {
  const bool pending = !in.sync_pending.empty() && in.sync_pending.contains(save.path);
  return status_of(in, pending, save, in.cache.find(save.path_key()));
}

std::vector<SaveFile> careers_to_sync(const CareerInputs& in) {
  std::vector<SaveFile> latest;
  for (const SaveFile* save : careers_with_status(in).to_sync)
    latest.push_back(*save);
  return latest;
}

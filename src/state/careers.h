#pragma once
// Careers and sync statuses, computed on demand from the saves, the cache, the pending syncs and
// the checkpoints the service holds.

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/career_types.h"
#include "api/save_summary.h"
#include "config/cache.h"
#include "config/save_listing.h"
#include "state/app_state.h"

struct Career {
  // Newest first; the first is the latest save, the others its older copies. A view into the
  // `CareersWithStatus` it came from, of pointers into the `saves` the list was made from
  // (nothing is copied, which would dominate a frame's cost): a career is used while its list
  // lives and the state stays locked and unchanged, within one frame or one scan pass.
  std::span<const SaveFile* const> saves;
  // Into the cache like `saves` into the save list; null for a save whose summary names no career.
  const CareerKey* key = nullptr;
};

enum class SyncStatus { NotSynced = 0, Changed = 1, Syncing = 2, Synced = 3 };

// The inputs of the career logic (in the running program, fields of the locked AppState).
struct CareerInputs {
  const std::vector<SaveFile>& saves;
  const Cache& cache;
  const PathSet& sync_pending;
  const CheckpointSet& checkpoints;
};

CareerInputs career_inputs(const AppState& state);

struct CachedSummary {
  const nlohmann::json* summary;  // read in place, never copied
  bool current;                   // the entry's size and time equal the save's
};

std::optional<CachedSummary> cached_summary(const CareerInputs& in, const SaveFile& save);
SyncStatus sync_status(const CareerInputs& in, const SaveFile& save);
std::vector<SaveFile> careers_to_sync(const CareerInputs& in);

// The careers in display order, the status of every save and the careers to sync, computed
// together (the home screen needs all three every frame): one cache lookup per save, and a few
// allocations however many careers there are. It owns the storage that its careers and statuses
// view, so it can be moved but not copied.
class CareersWithStatus {
 public:
  std::vector<Career> careers;
  std::vector<std::span<const SyncStatus>> statuses;  // statuses[i][j]: of careers[i].saves[j]
  std::vector<const SaveFile*> to_sync;               // as `careers_to_sync`, pointing like `saves`
  // Listed saves without a summary whose entry carries an error: they could not be read, so they
  // belong to no career and are in no count of careers, yet something failed. The error is the
  // first such save's, in list order (null when there is none); it points into the cache.
  std::size_t unread = 0;
  const std::string* first_unread_error = nullptr;

  CareersWithStatus() = default;
  CareersWithStatus(CareersWithStatus&&) = default;
  CareersWithStatus& operator=(CareersWithStatus&&) = default;
  CareersWithStatus(const CareersWithStatus&) = delete;
  CareersWithStatus& operator=(const CareersWithStatus&) = delete;

 private:
  friend CareersWithStatus careers_with_status(const CareerInputs& in);
  std::vector<const SaveFile*> saves_;  // every career's saves, one career after the other
  std::vector<SyncStatus> statuses_;    // their statuses, in the same places
};
CareersWithStatus careers_with_status(const CareerInputs& in);

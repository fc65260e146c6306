#pragma once
// Careers and sync statuses, computed on demand from the saves, the cache, the pending syncs and
// the checkpoints the service holds.

#include <filesystem>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/cache.h"
#include "config/save_listing.h"
#include "state/app_state.h"
#include "state/career_types.h"

struct Career {
  // Newest first; the first is the latest save, the others its older copies. They point into the
  // `saves` the list was made from (not copied, which would dominate a frame's cost), so a list
  // is used while the state stays locked and unchanged: within one frame or one scan pass.
  std::vector<const SaveFile*> saves;
  std::optional<CareerKey> key;  // absent for a save whose summary names no career
};

enum class SyncStatus { NotSynced = 0, Changed = 1, Syncing = 2, Synced = 3 };

// The inputs of the career logic (in the running program, fields of the locked AppState).
struct CareerInputs {
  const std::vector<SaveFile>& saves;
  const Cache& cache;
  const std::set<std::filesystem::path>& sync_pending;
  const CheckpointSet& checkpoints;
};

CareerInputs career_inputs(const AppState& state);

struct CachedSummary {
  const nlohmann::json* summary;  // read in place, never copied
  bool current;                   // the entry's size and time equal the save's
};

std::optional<CachedSummary> cached_summary(const CareerInputs& in, const SaveFile& save);
std::optional<CareerKey> career_key(const nlohmann::json& summary);
std::optional<Checkpoint> checkpoint_of(const nlohmann::json& summary);
std::vector<Career> careers(const CareerInputs& in);
SyncStatus sync_status(const CareerInputs& in, const SaveFile& save);
std::vector<SaveFile> careers_to_sync(const CareerInputs& in);

// The three above at once, for a caller that needs them together (the home screen, every
// frame): one cache lookup per save instead of one per question.
struct CareersWithStatus {
  std::vector<Career> careers;                    // as `careers`
  std::vector<std::vector<SyncStatus>> statuses;  // statuses[i][j]: of careers[i].saves[j]
  std::vector<SaveFile> to_sync;                  // as `careers_to_sync`
};
CareersWithStatus careers_with_status(const CareerInputs& in);

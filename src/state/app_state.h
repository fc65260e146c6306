#pragma once
// The one record that every thread shares, behind one mutex.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/career_types.h"
#include "config/cache.h"
#include "config/config.h"
#include "config/save_listing.h"
#include "state/backoff.h"
#include "state/fair_mutex.h"
#include "state/path_order.h"
#include "state/time_source.h"

// A device sign-in in progress.
struct PendingSignIn {
  std::string user_code;
  std::string verification_uri;  // the page to open, code included
  bool browser_opened = true;    // the sign-in job has opened the page, or has none to open yet
  bool operator==(const PendingSignIn&) const = default;
};

struct UpdateDownload {
  std::string url;     // as received
  std::string sha256;  // lower-case hexadecimal
  bool operator==(const UpdateDownload&) const = default;
};

namespace update_stage {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Downloading {
  bool operator==(const Downloading&) const = default;
};
// The installer was started, or the download page was opened in the browser.
struct HandedOver {
  bool operator==(const HandedOver&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace update_stage

using UpdateStage = std::variant<update_stage::Idle, update_stage::Downloading,
                                 update_stage::HandedOver, update_stage::Failed>;

// A newer release offered by the service.
struct UpdateInfo {
  std::string version;
  std::string page;
  std::optional<UpdateDownload> download;
  UpdateStage stage;
  bool operator==(const UpdateInfo&) const = default;
};

// The question the consent screen is asking, if any.
namespace consent {
struct None {
  bool operator==(const None&) const = default;
};
// Auto-sync was turned on before the consent screen was ever answered.
struct EnableAutoSync {
  bool operator==(const EnableAutoSync&) const = default;
};
// A sync button was pressed before the consent screen was ever answered.
struct SyncSaves {
  std::vector<std::filesystem::path> paths;
  bool operator==(const SyncSaves&) const = default;
};
}  // namespace consent

using ConsentRequest = std::variant<consent::None, consent::EnableAutoSync, consent::SyncSaves>;

// When the scan job first saw a save with its current size and time.
struct SettleRecord {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::chrono::steady_clock::time_point first_seen;
};

struct AppState {
  Config config;
  std::vector<std::filesystem::path> folders;  // discovered games folders, without games_dir
  std::vector<SaveFile> saves;                 // newest first
  std::string sync_message;
  std::optional<std::string> token;  // absent: signed out
  std::optional<std::string> error;  // about signing in or the account
  // The service ended the sign-in (it refused the token, which was then removed); the player has
  // to sign in again. Cleared by the next sign-out the user asks for; a new token supersedes it.
  bool signed_out_by_service = false;
  std::optional<PendingSignIn> sign_in;
  std::optional<UpdateInfo> update;
  std::optional<nlohmann::json> account;  // present: signed in and confirmed by the service
  // Look-ups of the account queued or running; another is asked for only while there is none.
  int account_lookups_pending = 0;
  std::optional<Backoff> account_retry;  // the last look-up failed and will be asked again
  Cache cache;  // changed only by the sync job (see SharedState::cache_for_its_writer)
  PathSet summarize_pending;
  PathSet sync_pending;
  CheckpointSet checkpoints;
  PathMap<SettleRecord> settle;
  // Summaries that failed for a reason outside the file, asked again once their wait has passed.
  // Kept for this run only: after a restart a recorded failure of that kind is retried at once.
  PathMap<SaveBackoff> summary_retry;
  // The same for automatic syncs; the user's own "Sync" goes at once and clears its save's wait.
  // A sync that failed because of the file itself waits here for the file to change.
  PathMap<SaveBackoff> sync_retry;
};

// AppState behind its mutex, which lets threads in in the order they asked, so that a frame
// never waits through several holds of a job in a row. Every field is read and written only
// through a lock.
class SharedState {
 public:
  explicit SharedState(AppState initial) : state_(std::move(initial)) {}
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  class Lock {
   public:
    explicit Lock(SharedState& shared) : guard_(shared.mutex_), state_(&shared.state_) {}
    AppState& operator*() const { return *state_; }
    AppState* operator->() const { return state_; }
    // Lets go before the end of the scope; the state must not be used through this lock after.
    void unlock() {
      guard_.unlock();
      state_ = nullptr;
    }

   private:
    std::unique_lock<FairMutex> guard_;
    AppState* state_;
  };

  Lock lock() { return Lock(*this); }

  // The cache, read without the lock by its only writer, the sync job, to save it to disk after
  // letting go: no other thread changes `cache`, and the sync job changes it only under the
  // lock, so its own reads never meet a change while frames and scan passes read alongside.
  // Any other thread reads the cache through `lock()`. tests/worker/cache_writer_test.cpp holds
  // the rule: under ThreadSanitizer (the tsan preset), a change that any other thread makes
  // while the sync job reads is reported as a race.
  const Cache& cache_for_its_writer() const { return state_.cache; }

 private:
  FairMutex mutex_;
  AppState state_;
};

using SharedStatePtr = std::shared_ptr<SharedState>;

// Signs the user out: clears `token`, `account` and any wait to look the account up again, and
// sets `error` to the message (absent for a sign-out the user asked for; a sign-out with a message
// is the service's, and `signed_out_by_service` says so). The caller holds the
// lock, and removes the stored token itself once it has let the lock go, since the credential store
// may take a while to answer.
void sign_out(AppState& state, std::optional<std::string> message);

// The system has resumed or the network is back: every running wait (the account's, each
// save's) ends within a few seconds, each drawn apart. The caller holds the lock.
void bring_waits_forward(AppState& state, const TimeSource& time);

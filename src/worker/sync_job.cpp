#include "worker/sync_job.h"

#include <variant>

#include "api/api_error.h"
#include "api/json_read.h"
#include "api/parse_exchange.h"
#include "api/token_store.h"
#include "config/cache.h"
#include "config/save_listing.h"
#include "config/service_sign_out.h"
#include "log/log.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "state/careers.h"

namespace {

using nlohmann::json;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Size and time of the version about to be read; zeros when the file cannot be examined (the
// exchange then reports the file error itself).
platform::FileStamp stamp_of(const std::filesystem::path& path) {
  return platform::file_stamp(path).value_or(platform::FileStamp{});
}

// How the log names a save: its file name, never its folder.
std::string log_name_of(const std::filesystem::path& save) {
  return platform::path_to_text(save.filename());
}

bool reported_unchanged(const json& reply) {
  const json* stored = json_read::member(reply, "stored");
  const json* personal = stored ? json_read::member(*stored, "personal") : nullptr;
  return personal != nullptr && json_read::is_true(*personal, "unchanged");
}

std::string display_name_of(const std::filesystem::path& save) {
  return save_display_name(platform::path_to_text(save.filename()));
}

// The save's data lives only in the cloud: it is not read (reading would fetch all of it), and
// nothing is recorded against this version, so that it is asked about again as soon as a pass
// finds it on this computer. Known from the attributes before anything is opened, or from the
// failure to open it (the attributes may have changed meanwhile).
bool left_in_the_cloud(const std::filesystem::path& save) {
  return platform::is_online_only(save);
}
bool left_in_the_cloud(const std::filesystem::path& save,
                       const std::variant<json, ApiError>& result) {
  const auto* error = std::get_if<ApiError>(&result);
  return error != nullptr && error->kind == ApiErrorKind::File &&
         (error->text == platform::kOnlineOnlyFile || platform::is_online_only(save));
}

// Notes a failed sync of this version: one about the file is not sent again automatically until
// the file changes; any other after its wait.
void note_sync_failure(AppState& state, const std::filesystem::path& save,
                       const platform::FileStamp& stamp, const ApiError& error,
                       const TimeSource& time) {
  SaveBackoff& wait = state.sync_retry[save.native()];
  note_failure(wait, stamp.size, stamp.mtime, time, announced_wait(error));
  if (is_about_the_file(error.kind)) wait.backoff.until_changed = true;
}

// Notes one more failed look-up of the account that may pass by itself.
void note_account_failure(std::optional<Backoff>& retry, const TimeSource& time,
                          std::optional<std::chrono::seconds> retry_after = std::nullopt) {
  if (!retry) retry.emplace();
  note_failure(*retry, time, retry_after);
}

// The wait in place for a busy service, spread over the copies that were told the same.
SpreadWait spread_by(const TimeSource& time) {
  return [&time](std::chrono::seconds asked) { return retry_after_wait(asked, time); };
}

void account_lookup_done(AppState& state) {
  if (state.account_lookups_pending > 0) --state.account_lookups_pending;
}

void refresh_account(SyncWorker& worker, SharedState& shared, const TimeSource& time) {
  auto me = worker.client->get_json("/api/v1/me");
  std::vector<Checkpoint> found;
  if (std::holds_alternative<json>(me)) {
    auto saves = worker.client->get_json("/api/v1/saves");
    // A failed list is treated as an empty one: the account still counts as confirmed.
    if (auto* reply = std::get_if<json>(&saves)) found = checkpoints_of_saves_reply(*reply);
  }
  if (stopping(worker.stop)) return;  // cut short: what came back says nothing
  if (const auto* error = std::get_if<ApiError>(&me)) {
    log_event(LogLevel::Error, "account look-up failed: " + display_text(*error));
  } else {
    log_event(LogLevel::Info, "account looked up");
  }
  auto state = shared.lock();
  account_lookup_done(*state);
  if (auto* account = std::get_if<json>(&me)) {
    // A new sign-in: saves that failed while signed out or offline are asked again at once.
    if (!state->account) {
      state->summary_retry.clear();
      state->sync_retry.clear();
    }
    state->account = std::move(*account);
    state->error.reset();
    state->account_retry.reset();
  } else if (const auto& error = std::get<ApiError>(me); error.kind == ApiErrorKind::NotSignedIn) {
    sign_out(*state, kSignedOutMessage);
    state.unlock();
    delete_token();
    remember_service_sign_out();
    return;  // nothing was listed: `found` is empty
  } else {
    state->error = kept_error_text(display_text(error));
    // The network may not be up yet, or the service may be down for a while: the scan asks
    // again after a wait. Any other answer waits for the user's "Try again".
    if (may_pass(error)) {
      note_account_failure(state->account_retry, time, announced_wait(error));
    } else {
      state->account_retry.reset();
    }
  }
  state->checkpoints.insert(found.begin(), found.end());
}

// Writes cache.json after the lock is let go, so that no frame waits for the disk. This thread
// is the only one that changes the cache, so what it writes is the latest state.
void save_cache(const SharedState& shared) {
  Cache::save(shared.cache_for_its_writer());
}

void summarize(SyncWorker& worker, const job::Summarize& job, SharedState& shared,
               const TimeSource& time) {
  const auto not_read = [&] { shared.lock()->summarize_pending.erase(job.path.native()); };
  if (left_in_the_cloud(job.path)) return not_read();
  const platform::FileStamp stamp = stamp_of(job.path);
  log_event(LogLevel::Info, "summary of " + log_name_of(job.path) + ": started");
  auto result = run_parse_exchange_with_retry(*worker.client, job.path, parse_mode::Summary{},
                                              time.sleep, spread_by(time));
  if (stopping(worker.stop)) return;
  if (left_in_the_cloud(job.path, result)) return not_read();
  if (const auto* error = std::get_if<ApiError>(&result)) {
    log_event(LogLevel::Error,
              "summary of " + log_name_of(job.path) + ": failed: " + display_text(*error));
  } else {
    log_event(LogLevel::Info, "summary of " + log_name_of(job.path) + ": done");
  }

  // The summary and its facts are made before the lock is taken; the entry's earlier summary is
  // swapped into this and freed after the lock is let go.
  std::optional<SaveSummary> summary;
  if (const auto* reply = std::get_if<json>(&result)) {
    const json* found = json_read::member(*reply, "result");
    summary.emplace(found != nullptr ? *found : json(nullptr));
  }
  const std::string key = cache_key(job.path);
  {
    auto state = shared.lock();
    state->summarize_pending.erase(job.path.native());
    FileEntry& entry = state->cache.entry(key);
    const bool same_version = entry.size == stamp.size && entry.mtime == stamp.mtime;
    entry.size = stamp.size;
    entry.mtime = stamp.mtime;
    if (summary) {
      std::swap(entry.summary, summary);
      clear_failure(entry);
      state->summary_retry.erase(job.path.native());
    } else {
      // Remembered for this version of the file. A failure about the file itself waits for a
      // new version; any other is asked again after a wait.
      const ApiError& error = std::get<ApiError>(result);
      record_failure(entry, kept_error_text(display_text(error)), error.kind, time.wall_seconds(),
                     same_version);
      if (is_about_the_file(error.kind)) {
        state->summary_retry.erase(job.path.native());
      } else {
        note_failure(state->summary_retry[job.path.native()], stamp.size, stamp.mtime, time,
                     announced_wait(error));
      }
    }
  }
  save_cache(shared);
}

void sync(SyncWorker& worker, const job::Sync& job, SharedState& shared, const TimeSource& time) {
  const std::string name = display_name_of(job.path);
  const auto not_read = [&] {
    auto state = shared.lock();
    state->sync_pending.erase(job.path.native());
    state->sync_message = name + ": " + kOnlineOnlyText;
  };
  if (left_in_the_cloud(job.path)) return not_read();
  const platform::FileStamp stamp = stamp_of(job.path);
  log_event(LogLevel::Info, "sync of " + log_name_of(job.path) + ": started");
  auto result = run_parse_exchange_with_retry(
      *worker.client, job.path, parse_mode::Full{job.store_personal, job.store_anonymous},
      time.sleep, spread_by(time));
  if (stopping(worker.stop)) return;
  if (left_in_the_cloud(job.path, result)) return not_read();
  if (const auto* error = std::get_if<ApiError>(&result)) {
    log_event(LogLevel::Error,
              "sync of " + log_name_of(job.path) + ": failed: " + display_text(*error));
  } else {
    log_event(LogLevel::Info,
              "sync of " + log_name_of(job.path) + ": " +
                  (reported_unchanged(std::get<json>(result)) ? "already up to date" : "synced"));
  }

  auto state = shared.lock();
  state->sync_pending.erase(job.path.native());
  if (auto* reply = std::get_if<json>(&result)) {
    if (const json* summary = json_read::member(*reply, "result")) {
      if (auto checkpoint = checkpoint_of(*summary)) state->checkpoints.insert(*checkpoint);
    }
    FileEntry& entry = state->cache.entry(cache_key(job.path));
    entry.synced_mtime = stamp.mtime;
    clear_failure(entry);
    state->sync_retry.erase(job.path.native());
    state->sync_message =
        reported_unchanged(*reply) ? name + ": already up to date" : "Last synced: " + name;
    state.unlock();
    save_cache(shared);
    return;
  }
  const ApiError& error = std::get<ApiError>(result);
  if (error.kind == ApiErrorKind::NotSignedIn) {
    sign_out(*state, kSignedOutMessage);
    state.unlock();
    delete_token();
    remember_service_sign_out();
    return;
  }
  const std::string text = kept_error_text(display_text(error));
  state->sync_message = kept_error_text(name + ": " + text);
  note_sync_failure(*state, job.path, stamp, error, time);
  // Only an existing entry records the failure; the file follows with the next save.
  if (auto it = state->cache.files.find(cache_key(job.path)); it != state->cache.files.end()) {
    record_failure(it->second, text, error.kind, time.wall_seconds(), true);
  }
}

}  // namespace

std::vector<Checkpoint> checkpoints_of_saves_reply(const json& reply) {
  std::vector<Checkpoint> found;
  if (!reply.is_array()) return found;
  for (const json& career : reply) {
    const json* list = json_read::as_list(json_read::member(career, "checkpoints"));
    if (list == nullptr) continue;
    const std::uint64_t save_id = json_read::integer(career, "save_id").value_or(0);
    const std::string date_created = json_read::text(career, "date_created").value_or("");
    const std::uint64_t build = json_read::integer(career, "created_on_build").value_or(0);
    for (const json& point : *list) {
      found.push_back(Checkpoint{save_id, date_created, build,
                                 json_read::as_text(json_read::element(point, 0)).value_or(""),
                                 json_read::as_integer(json_read::element(point, 1)).value_or(0)});
    }
  }
  return found;
}

void handle_job(SyncWorker& worker, const Job& job, SharedState& shared, const TimeSource& time) {
  std::visit(Overloaded{
                 [&](const job::Configure& c) {
                   // The old client goes with its connections; no request is made.
                   HttpSettings http;
                   if (worker.stop) http.cancel = worker.stop->flag();
                   worker.client = std::make_unique<ApiClient>(c.base_url, c.token, http);
                 },
                 [&](const job::RefreshAccount&) { refresh_account(worker, shared, time); },
                 [&](const job::Summarize& s) { summarize(worker, s, shared, time); },
                 [&](const job::Sync& s) { sync(worker, s, shared, time); },
             },
             job);
}

void fail_job(const Job& job, SharedState& shared, const TimeSource& time) {
  std::visit(
      Overloaded{
          [](const job::Configure&) {},
          [&](const job::RefreshAccount&) {
            auto state = shared.lock();
            account_lookup_done(*state);
            if (state->account) return;
            state->error = kJobFailedText;
            note_account_failure(state->account_retry, time);
          },
          [&](const job::Summarize& s) {
            const platform::FileStamp stamp = stamp_of(s.path);
            auto state = shared.lock();
            state->summarize_pending.erase(s.path.native());
            FileEntry& entry = state->cache.entry(cache_key(s.path));
            const bool same_version = entry.size == stamp.size && entry.mtime == stamp.mtime;
            entry.size = stamp.size;
            entry.mtime = stamp.mtime;
            record_failure(entry, kJobFailedText, std::nullopt, time.wall_seconds(), same_version);
            note_failure(state->summary_retry[s.path.native()], stamp.size, stamp.mtime, time);
          },
          [&](const job::Sync& s) {
            const platform::FileStamp stamp = stamp_of(s.path);
            auto state = shared.lock();
            state->sync_pending.erase(s.path.native());
            state->sync_message = kept_error_text(display_name_of(s.path) + ": " + kJobFailedText);
            note_failure(state->sync_retry[s.path.native()], stamp.size, stamp.mtime, time);
          },
      },
      job);
}

void run_sync_job(SyncJob job) {
  SyncWorker worker{job.stop};
  while (auto next = job.jobs.receive()) {
    try {
      handle_job(worker, *next, *job.state, job.time);
    } catch (...) {
      // Nothing a job meets may end the thread, nor leave its save marked as in progress.
      try {
        log_event(LogLevel::Error, "a job failed unexpectedly");
        fail_job(*next, *job.state, job.time);
      } catch (...) {
      }
    }
    if (job.ui) job.ui->state_changed();
  }
}

std::thread start_sync_job(SyncJob job) {
  return std::thread(run_sync_job, std::move(job));
}

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "state/careers.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "worker/scan_job.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

json keyed_summary(std::uint64_t save_id) {
  return json::parse(R"({"save_id": )" + std::to_string(save_id) +
                     R"(, "date_created": "2024-08-01", "created_on_build": 3})");
}

class ScanPass : public testing::Test {
 protected:
  ScanPass() {
    std::tie(jobs_, queue_) = make_queue<Job>();
    fs::create_directories(games_);
    state_.account = json{{"email", "player@example.com"}};
  }

  fs::path save_path(const std::string& name) const { return games_ / (name + ".fm"); }

  // Writes a save of `size` bytes last written `age` seconds before the clock's wall time.
  fs::path write_save(const std::string& name, std::size_t size, std::uint64_t age) {
    const fs::path path = save_path(name);
    write_file(path, std::string(size, 'x'), clock_.wall_seconds() - age);
    return path;
  }

  void pass() { scan_pass(state_, jobs_, clock_.source()); }

  std::vector<Job> sent() {
    std::vector<Job> out;
    while (auto job = queue_.try_receive())
      out.push_back(std::move(*job));
    return out;
  }

  FileEntry& entry_for(const fs::path& path) { return state_.cache.entry(cache_key(path)); }

  // A cache entry that matches the file on disk as it is now.
  FileEntry& entry_matching(const fs::path& path) {
    auto stamp = platform::file_stamp(path);
    FileEntry& e = entry_for(path);
    e.size = stamp->size;
    e.mtime = stamp->mtime;
    return e;
  }

  void enable_auto_sync() {
    state_.config.auto_sync = true;
    state_.config.consent_shown = true;
    state_.config.sync_personal = true;
  }

  TempHome home_;
  fs::path games_ = home_.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  ManualClock clock_;
  AppState state_;
  Sender<Job> jobs_;
  Receiver<Job> queue_;
};

TEST_F(ScanPass, SaveWrittenLongAgoIsListedAndSummarizedAtTheFirstPassOnlyOnce) {
  const auto career = write_save("Career", 10, 3600);
  const auto backup = write_save("Backup", 20, 7200);
  write_file(games_ / "notes.txt", "not a save");
  pass();

  EXPECT_EQ(state_.folders, std::vector<fs::path>{games_});
  ASSERT_EQ(state_.saves.size(), 2u);
  EXPECT_EQ(state_.saves[0].path, career);
  EXPECT_EQ(sent(), (std::vector<Job>{job::Summarize{career}, job::Summarize{backup}}));
  EXPECT_EQ(state_.summarize_pending, (PathSet{career, backup}));

  pass();  // still pending: not asked again
  EXPECT_TRUE(sent().empty());
}

TEST_F(ScanPass, CurrentSummaryIsNotAskedForAgain) {
  const auto career = write_save("Career", 10, 3600);
  entry_matching(career).summary = keyed_summary(1);
  pass();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(state_.summarize_pending.empty());
}

TEST_F(ScanPass, SaveBeingRewrittenWaitsUntilItKeptOneSizeAndTimeFor15Seconds) {
  enable_auto_sync();
  // A known career, synced before; the game now writes it every few seconds.
  const auto career = write_save("Career", 10, 3600);
  FileEntry& e = entry_matching(career);
  e.summary = keyed_summary(1);
  e.synced_mtime = e.mtime;

  for (int write = 1; write <= 5; ++write) {
    write_save("Career", 10 + write, 0);
    pass();
    EXPECT_TRUE(sent().empty()) << "write " << write;
    clock_.advance(4s);
  }
  // The last write is 4 seconds old now and stays as it is.
  for (int seconds = 4; seconds < 15; ++seconds) {
    pass();
    EXPECT_TRUE(sent().empty()) << seconds << " s after the last write";
    clock_.advance(1s);
  }
  pass();
  EXPECT_EQ(sent(), (std::vector<Job>{job::Summarize{career}, job::Sync{career, true, false}}));
  EXPECT_EQ(sync_status(career_inputs(state_), state_.saves[0]), SyncStatus::Syncing);
}

// A pause of an hour: passes go on listing the saves, but send nothing by themselves (no summary,
// no automatic sync, no new look-up of the account) until the hour has passed on the clock.
TEST_F(ScanPass, APausedScanSendsNothingUntilThePauseEnds) {
  enable_auto_sync();
  const auto fresh = write_save("Fresh", 10, 1800);     // never summarized
  const auto changed = write_save("Career", 12, 3600);  // synced, then written again
  FileEntry& e = entry_for(changed);
  e.size = 10;
  e.mtime = clock_.wall_seconds() - 7200;
  e.summary = keyed_summary(1);
  e.synced_mtime = e.mtime;
  state_.token = "tok";
  state_.config.paused_until = clock_.wall_seconds() + 3600;

  for (int minutes = 0; minutes < 60; minutes += 5) {
    if (minutes > 0) clock_.advance(5min);
    pass();
    EXPECT_EQ(state_.saves.size(), 2u) << minutes << " minutes into the pause";
    EXPECT_TRUE(sent().empty()) << minutes << " minutes into the pause";
  }
  // The account is lost meanwhile and its look-up failed: it is not asked again while paused.
  state_.account.reset();
  state_.account_retry = Backoff{1, clock_.monotonic()};
  clock_.advance(4min + 59s);
  pass();
  EXPECT_TRUE(sent().empty()) << "the pause's last second";

  clock_.advance(1s);
  pass();
  EXPECT_EQ(sent(), std::vector<Job>{job::RefreshAccount{}});
  state_.account = json{{"email", "player@example.com"}};
  state_.account_lookups_pending = 0;
  pass();
  EXPECT_EQ(sent(), (std::vector<Job>{job::Summarize{fresh}, job::Summarize{changed},
                                      job::Sync{changed, true, false}}));
}

TEST(IsSettled, FirstSightingDecidesByTheFilesAgeThenByHowLongItStayedUnchanged) {
  struct Case {
    std::uint64_t age;  // seconds between the save's time and the wall clock
    bool settled_at_once;
  };
  for (const Case& c : {Case{3600, true}, Case{16, true}, Case{15, false}, Case{0, false}}) {
    ManualClock clock(2'000'000'000);
    AppState state;
    const SaveFile save{"/g/a.fm", "a", 5, clock.wall_seconds() - c.age};
    EXPECT_EQ(settle_check(state, save, clock.source()), c.settled_at_once) << c.age;
  }

  ManualClock clock(2'000'000'000);
  AppState state;
  const SaveFile future{"/g/a.fm", "a", 5, clock.wall_seconds() + 100};  // clock set back
  EXPECT_FALSE(settle_check(state, future, clock.source()));
  clock.advance(14999ms);
  EXPECT_FALSE(settle_check(state, future, clock.source()));
  clock.advance(1ms);
  EXPECT_TRUE(settle_check(state, future, clock.source()));
  SaveFile grown = future;
  grown.size = 6;  // changed: the wait starts again
  EXPECT_FALSE(settle_check(state, grown, clock.source()));
  EXPECT_EQ(state.settle.at("/g/a.fm").size, 6u);
}

TEST_F(ScanPass, FailedVersionIsNotAskedAgainUntilTheFileChanges) {
  const auto career = write_save("Career", 10, 3600);
  entry_matching(career).error = "Unsupported or damaged save";
  pass();
  EXPECT_TRUE(sent().empty());

  write_save("Career", 11, 0);  // the game writes it again
  pass();
  EXPECT_TRUE(sent().empty());  // not settled yet
  clock_.advance(15s);
  pass();
  EXPECT_EQ(sent(), std::vector<Job>{job::Summarize{career}});
}

struct AutoSyncCase {
  const char* what;
  void (*change)(AppState&);
  bool sends;
};

void PrintTo(const AutoSyncCase& c, std::ostream* os) {
  *os << c.what;
}

class AutoSync : public ScanPass, public testing::WithParamInterface<AutoSyncCase> {};

TEST_P(AutoSync, NeedsAutoSyncConsentAnAccountAndAStoreChoice) {
  const auto latest = write_save("Career", 10, 3600);
  const auto older = write_save("Career old", 10, 7200);
  const auto loose = write_save("Loose", 10, 1800);  // summarized, but without a career key
  const auto fresh = write_save("Fresh", 10, 900);   // never summarized
  entry_matching(latest).summary = keyed_summary(1);
  entry_matching(older).summary = keyed_summary(1);
  entry_matching(loose).summary = json::object();
  enable_auto_sync();
  GetParam().change(state_);
  const bool personal = state_.config.sync_personal;
  const bool anonymous = state_.config.contribute_anonymous;

  pass();
  std::vector<Job> expected;
  // Whether or not auto-sync may run, a signed-in scan still asks for missing summaries.
  if (state_.account) expected.push_back(job::Summarize{fresh});
  if (GetParam().sends) expected.push_back(job::Sync{latest, personal, anonymous});
  EXPECT_EQ(sent(), expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoSync,
    testing::Values(AutoSyncCase{"everything on", [](AppState&) {}, true},
                    AutoSyncCase{"anonymous contributions only",
                                 [](AppState& s) {
                                   s.config.sync_personal = false;
                                   s.config.contribute_anonymous = true;
                                 },
                                 true},
                    AutoSyncCase{"auto-sync off", [](AppState& s) { s.config.auto_sync = false; },
                                 false},
                    AutoSyncCase{"consent never answered",
                                 [](AppState& s) { s.config.consent_shown = false; }, false},
                    AutoSyncCase{"nothing to store",
                                 [](AppState& s) { s.config.sync_personal = false; }, false},
                    AutoSyncCase{"not confirmed by the service",
                                 [](AppState& s) { s.account.reset(); }, false}));

// The candidates are worked out under one hold of the lock and asked for a slice at a time; what
// changed in between decides. A save sent meanwhile or already on its way is not asked for again,
// and auto-sync turned off asks for none of the rest.
TEST_F(ScanPass, AutoSyncCandidatesAreCheckedAgainWhenTheirSliceIsAskedFor) {
  for (std::uint64_t id = 1; id <= 4; ++id)
    entry_matching(write_save("Career " + std::to_string(id), 10, 3600 * id)).summary =
        keyed_summary(id);
  pass();  // auto-sync still off: the saves are published and nothing is asked for
  ASSERT_EQ(sent(), std::vector<Job>{});
  enable_auto_sync();
  const std::vector<SaveFile> candidates = auto_sync_candidates(state_);
  ASSERT_EQ(candidates.size(), 4u);

  entry_for(candidates[0].path).synced_mtime = candidates[0].mtime;  // sent meanwhile
  state_.sync_pending.insert(candidates[1].path);                    // the user asked for it
  EXPECT_EQ(request_auto_syncs(state_, jobs_, clock_.source(), candidates, 0, 3), 3u);
  EXPECT_EQ(sent(), std::vector<Job>{(job::Sync{candidates[2].path, true, false})});

  state_.config.auto_sync = false;
  EXPECT_EQ(request_auto_syncs(state_, jobs_, clock_.source(), candidates, 3, 3), 4u);
  EXPECT_EQ(sent(), std::vector<Job>{});
}

// A save whose data lives only in the cloud is neither summarized nor synced (reading it would
// fetch the whole file); once a listing finds it on this computer again it is asked about at once.
TEST_F(ScanPass, AnOnlineOnlySaveIsNotAskedAboutUntilItIsKeptOnThisComputer) {
  enable_auto_sync();
  const auto cloud = write_save("Cloud", 10, 3600);
  const auto known = write_save("Known", 10, 7200);
  entry_matching(known).summary = keyed_summary(2);  // a career never synced
  state_.saves = list_saves({games_});
  ASSERT_EQ(state_.saves.size(), 2u);
  for (SaveFile& save : state_.saves)
    save.online_only = true;

  request_summaries(state_, jobs_, clock_.source(), 0, state_.saves.size());
  request_auto_syncs(state_, jobs_, clock_.source());
  EXPECT_EQ(sent(), std::vector<Job>{});
  EXPECT_TRUE(careers_to_sync(career_inputs(state_)).empty());
  EXPECT_TRUE(state_.summarize_pending.empty());

  for (SaveFile& save : state_.saves)
    save.online_only = false;
  request_summaries(state_, jobs_, clock_.source(), 0, state_.saves.size());
  request_auto_syncs(state_, jobs_, clock_.source());
  EXPECT_EQ(sent(), (std::vector<Job>{job::Summarize{cloud}, job::Sync{known, true, false}}));
}

TEST_F(ScanPass, SignedOutRefreshesFoldersButLeavesSavesAndQueueAlone) {
  write_save("Career", 10, 3600);
  state_.account.reset();
  const std::vector<SaveFile> earlier{{"/elsewhere/Old.fm", "Old", 1, 2}};
  state_.saves = earlier;
  pass();
  EXPECT_EQ(state_.folders, std::vector<fs::path>{games_});
  EXPECT_EQ(state_.saves, earlier);
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(state_.settle.empty());
}

TEST_F(ScanPass, EmptyScanListKeepsThePreviousSaves) {
  write_save("Career", 10, 3600);
  pass();
  const auto earlier = state_.saves;
  ASSERT_EQ(earlier.size(), 1u);
  fs::remove_all(home_.documents());
  pass();
  EXPECT_TRUE(state_.folders.empty());
  EXPECT_EQ(state_.saves, earlier);
}

TEST_F(ScanPass, OwnFolderAloneIsScannedButNotPublished) {
  fs::remove_all(home_.documents());
  const fs::path own = home_.home() / "My saves";
  write_file(own / "Mine.fm", "x", clock_.wall_seconds() - 3600);
  state_.config.games_dir = own;
  pass();
  EXPECT_TRUE(state_.folders.empty());
  ASSERT_EQ(state_.saves.size(), 1u);
  EXPECT_EQ(state_.saves[0].path, own / "Mine.fm");
  EXPECT_EQ(sent(), std::vector<Job>{job::Summarize{own / "Mine.fm"}});
}

// The thread: a pass at once, one per wake-up, one when the period runs out, and the end when
// the wake-up queue closes.
TEST(ScanThread, PassesAtOnceOnWakeUpAndAfterThePeriodAndEndsWhenTheQueueCloses) {
  TempHome home;
  const fs::path games =
      home.documents() / "Sports Interactive" / "Football Manager 2024" / "games";
  fs::create_directories(games);
  ManualClock clock;
  auto shared = std::make_shared<SharedState>(AppState{});
  shared->lock()->account = json::object();
  auto ui = std::make_shared<RecordingUi>();
  auto [jobs, job_queue] = make_queue<Job>();
  auto [wake, wake_queue] = make_queue<WakeUp>();
  std::thread thread = start_scan_job(ScanJob{shared, std::move(jobs), std::move(wake_queue), ui,
                                              clock.source(), clock.queue_wait<WakeUp>()});

  ASSERT_TRUE(ui->wait_for_repaints(1));
  EXPECT_EQ(shared->lock()->folders, std::vector<fs::path>{games});
  EXPECT_TRUE(shared->lock()->saves.empty());

  write_file(games / "Career.fm", "x", clock.wall_seconds() - 60);
  wake.send(WakeUp{});
  ASSERT_TRUE(ui->wait_for_repaints(2));
  EXPECT_EQ(shared->lock()->saves.size(), 1u);
  EXPECT_EQ(job_queue.try_receive(), Job{job::Summarize{games / "Career.fm"}});

  write_file(games / "Second.fm", "x", clock.wall_seconds() - 60);
  ASSERT_TRUE(clock.wait_for_waits(2));  // the job is waiting again, for a whole period
  EXPECT_EQ(clock.last_wait(), kScanPeriod);
  EXPECT_EQ(ui->repaints(), 2);
  clock.advance(kScanPeriod);
  ASSERT_TRUE(ui->wait_for_repaints(3));
  EXPECT_EQ(shared->lock()->saves.size(), 2u);

  { Sender<WakeUp> gone = std::move(wake); }
  thread.join();
  EXPECT_EQ(job_queue.try_receive(), Job{job::Summarize{games / "Second.fm"}});
  EXPECT_EQ(job_queue.receive(), std::nullopt);  // the job's sender went with the thread
}

}  // namespace

namespace {

// The thread asks for summaries a slice of saves per hold of the lock; a library larger than
// several slices is still asked about whole, once, in one pass.
TEST(ScanJobThread, ALibraryOfSeveralSlicesIsAskedAboutWholeInOnePass) {
  TempHome home;
  ManualClock clock;
  const fs::path games = home.documents() / "Sports Interactive" / "Football Manager 26" / "games";
  const std::size_t count = 2 * kSummarySlice + 7;
  for (std::size_t i = 0; i < count; ++i)
    write_file(games / ("Save " + std::to_string(i) + ".fm"), "x", clock.wall_seconds() - 3600);

  auto shared = std::make_shared<SharedState>(AppState{});
  shared->lock()->account = json::object();
  auto [jobs, queue] = make_queue<Job>();
  auto [wake, wake_in] = make_queue<WakeUp>();
  std::thread scan = start_scan_job(ScanJob{shared, jobs, std::move(wake_in), nullptr,
                                            clock.source(), clock.queue_wait<WakeUp>()});
  ASSERT_TRUE(clock.wait_for_waits(1));  // the first pass is over
  wake = Sender<WakeUp>();
  scan.join();

  PathSet asked;
  while (auto job = queue.try_receive()) {
    ASSERT_TRUE(std::holds_alternative<job::Summarize>(*job));
    EXPECT_TRUE(asked.insert(std::get<job::Summarize>(*job).path).second) << "asked twice";
  }
  EXPECT_EQ(asked.size(), count);
  auto state = shared->lock();
  EXPECT_EQ(state->saves.size(), count);
  EXPECT_EQ(state->summarize_pending, asked);
}

}  // namespace

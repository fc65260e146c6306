// How things stand, from the shared state: the one reading of the window's status line and the
// tray's look for states of every kind, how long a problem must last before it asks for the
// player, and which causes are told once.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tray/tray_status.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A steady-clock instant 1000 hours after that clock's epoch. The tests advance the steady and
// wall clocks together by adding the same duration to kStart and to kWallStart.
const StatusTime kStart = std::chrono::steady_clock::time_point{} + 1000h;
constexpr std::uint64_t kWallStart = 1'700'000'000;  // 14 Nov 2023, 22:13 UTC

// Every save lives under /games with size 1000. mtime defaults to 500; cases pass 600 and 400 to
// make one save of a career newer than the other.
SaveFile save(const std::string& name, std::uint64_t mtime = 500) {
  return SaveFile{"/games/" + name + ".fm", name, 1000, mtime};
}

// Saves whose summaries share a save_id count as one career in the cases below: two saves with id
// 1 read as "syncing 1 career".
json summary(std::uint64_t save_id, const std::string& club) {
  return json{{"save_id", save_id},
              {"date_created", "2024-08-01"},
              {"created_on_build", 3},
              {"humans", {{{"club", club}}}}};
}

// The save is listed and has a summary for its current version, naming a career.
FileEntry& listed(AppState& state, const SaveFile& s, std::optional<json> value) {
  // Lists the save and makes its cache entry, keyed by path, with the same size and mtime, so a
  // summary given here is for the current version. Without a value the entry has no summary at
  // all.
  state.saves.push_back(s);
  FileEntry& e = state.cache.entry(cache_key(s.path));
  e.size = s.size;
  e.mtime = s.mtime;
  if (value) e.summary = std::move(*value);
  return e;
}

void synced(AppState& state, const SaveFile& s, std::uint64_t club_id, const std::string& club) {
  // Setting synced_mtime to the listed mtime is what makes this version count as synced.
  listed(state, s, summary(club_id, club)).synced_mtime = s.mtime;
}

void failed(AppState& state, const SaveFile& s, std::optional<json> value) {
  // The error text is only a marker. A failed save without a summary reads as could not be read;
  // with a summary it reads as a career still to sync.
  listed(state, s, std::move(value)).error = "Network: timed out";
}

// A token, a confirmed account and one saves folder. Each case changes something from this;
// unchanged, it reads as all careers synced with nothing to read again for.
AppState signed_in() {
  AppState state;
  state.token = "tok";
  state.account = json{{"username", "sam"}};
  state.folders = {"/games"};
  return state;
}

// One case: make alters the signed-in state, and the reading taken after later is compared with
// both the window's status and the tray's look.
struct StatusCaseRow {
  const char* name;
  std::function<void(AppState&)> make;
  std::chrono::minutes later;  // read again after this long, unchanged
  // line and line_text are the window's status line, busy is its spinner, and mood and tooltip are
  // the tray's look.
  StatusLine line;
  std::string line_text;
  bool busy;
  TrayMood mood;
  std::string tooltip;
};

// Every case of the one reading: the window's status line, its spinner, and the tray's look.
TEST(StatusReading, OneReadingForTheWindowAndTheTray) {
  // Without a token the reading stays "not signed in" however long it lasts. A token whose account
  // is missing instead turns to "sign in again" after 30 minutes.
  const auto no_token = [](AppState& s) {
    s.token.reset();
    s.account.reset();
  };
  const auto unconfirmed = [](AppState& s) { s.account.reset(); };
  const auto to_sync = [](AppState& s) {
    listed(s, save("Lyon"), summary(1, "Lyon"));
    listed(s, save("Porto"), summary(2, "Porto"));
  };
  const auto failing_lyon = [](AppState& s) { failed(s, save("Lyon"), std::nullopt); };
  const std::string all_synced = "\u2714 All careers synced";
  const StatusCaseRow cases[] = {
      {"nobody signed in", no_token, 0min, StatusLine::AllSynced, all_synced, false, TrayMood::Idle,
       "Kestrow: not signed in"},
      {"nobody signed in, for days", no_token, 72h, StatusLine::AllSynced, all_synced, false,
       TrayMood::Idle, "Kestrow: not signed in"},
      {"a token not answered yet", unconfirmed, 29min, StatusLine::AllSynced, all_synced, false,
       TrayMood::Idle, "Kestrow: connecting\u2026"},
      {"a token not answered for 30 minutes", unconfirmed, 30min, StatusLine::AllSynced, all_synced,
       false, TrayMood::Attention, "Kestrow: sign in again"},
      {"signed out by the service",
       [](AppState& s) { sign_out(s, "You were signed out. Sign in again."); }, 0min,
       StatusLine::AllSynced, all_synced, false, TrayMood::Attention, "Kestrow: sign in again"},
      {"signed out by the player", [](AppState& s) { sign_out(s, std::nullopt); }, 0min,
       StatusLine::AllSynced, all_synced, false, TrayMood::Idle, "Kestrow: not signed in"},
      {"signed in again after the service signed out",
       [](AppState& s) {
         // After the service's sign-out, a new token reads as connecting, not as "sign in again",
         // so the old sign-out message no longer sets the look.
         sign_out(s, "You were signed out. Sign in again.");
         s.token = "new";
       },
       0min, StatusLine::AllSynced, all_synced, false, TrayMood::Idle, "Kestrow: connecting\u2026"},
      {"no saves folder", [](AppState& s) { s.folders.clear(); }, 0min, StatusLine::NoSavesFolder,
       "No saves folder", false, TrayMood::Idle, "Kestrow: no saves folder found"},
      {"a chosen folder counts as one",
       [](AppState& s) {
         // With no folder found, a games_dir in the config still counts as a saves folder.
         s.folders.clear();
         s.config.games_dir = "/mine";
       },
       0min, StatusLine::AllSynced, all_synced, false, TrayMood::Idle,
       "Kestrow: all careers synced"},
      {"two careers wait for a sync", to_sync, 0min, StatusLine::ToSync, "2 careers to sync", false,
       TrayMood::Idle, "Kestrow: 2 careers to sync"},
      {"one career waits for a sync",
       [](AppState& s) { listed(s, save("Lyon"), summary(1, "Lyon")); }, 0min, StatusLine::ToSync,
       "1 career to sync", false, TrayMood::Idle, "Kestrow: 1 career to sync"},
      {"a sync on its way",
       [&](AppState& s) {
         // Lyon pending leaves Porto as the one career the status line still counts as to sync,
         // while the pending sync sets busy and the Syncing mood.
         to_sync(s);
         s.sync_pending.insert(save("Lyon").path);
       },
       0min, StatusLine::ToSync, "1 career to sync", true, TrayMood::Syncing,
       "Kestrow: syncing 1 career"},
      {"two saves of one career on their way",
       [](AppState& s) {
         // Both saves share save_id 1, so one pending sync and one pending summary on them still
         // make one career syncing.
         synced(s, save("Lyon", 600), 1, "Lyon");
         synced(s, save("Lyon backup", 400), 1, "Lyon");
         s.sync_pending.insert(save("Lyon").path);
         s.summarize_pending.insert(save("Lyon backup").path);
       },
       0min, StatusLine::AllSynced, all_synced, true, TrayMood::Syncing,
       "Kestrow: syncing 1 career"},
      {"a sync and a summary of two careers",
       [](AppState& s) {
         synced(s, save("Lyon"), 1, "Lyon");
         // New has no summary and is not yet tied to a career, so its pending summary counts as a
         // second career.
         listed(s, save("New"), std::nullopt);
         s.sync_pending.insert(save("Lyon").path);
         s.summarize_pending.insert(save("New").path);
       },
       0min, StatusLine::AllSynced, all_synced, true, TrayMood::Syncing,
       "Kestrow: syncing 2 careers"},
      {"a summary of a save no longer listed",
       [](AppState& s) { s.summarize_pending.insert(save("Gone").path); }, 0min,
       StatusLine::AllSynced, all_synced, true, TrayMood::Syncing, "Kestrow: syncing 1 career"},
      {"a save that could not be read", failing_lyon, 0min, StatusLine::CouldNotRead,
       "\u26A0 1 save could not be read", false, TrayMood::Idle,
       "Kestrow: 1 save could not be read"},
      {"a save that could not be read, for 23 hours 59", failing_lyon, 24h - 1min,
       StatusLine::CouldNotRead, "\u26A0 1 save could not be read", false, TrayMood::Idle,
       "Kestrow: 1 save could not be read"},
      {"a save that could not be read, for 24 hours", failing_lyon, 24h, StatusLine::CouldNotRead,
       "\u26A0 1 save could not be read", false, TrayMood::Attention,
       "Kestrow: 1 save needs attention"},
      {"a save whose sync failed waits for a sync, for 24 hours",
       [](AppState& s) { failed(s, save("Lyon"), summary(1, "Lyon")); }, 24h, StatusLine::ToSync,
       "1 career to sync", false, TrayMood::Attention, "Kestrow: 1 save needs attention"},
      {"every career synced",
       [](AppState& s) {
         synced(s, save("Lyon"), 1, "Lyon");
         synced(s, save("Porto"), 2, "Porto");
       },
       0min, StatusLine::AllSynced, all_synced, false, TrayMood::Idle,
       "Kestrow: all careers synced"},
  };
  // Each case is read twice with one TrayMemory: first at the start, so the memory records when a
  // problem began, then after later with nothing changed, so durations run from the first read.
  for (const StatusCaseRow& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state = signed_in();
    c.make(state);
    TrayMemory memory;
    read_tray(state, memory, kStart, kWallStart);
    const auto now = kStart + c.later;
    // later.count() is in minutes, so 24h moves the wall clock by 1440 × 60 = 86400 seconds, the
    // same as the steady clock.
    const std::uint64_t wall_now = kWallStart + 60 * c.later.count();
    const TrayReading tray = read_tray(state, memory, now, wall_now);
    const CareersWithStatus careers = careers_with_status(career_inputs(state));
    // read_status is handed the start times the tray kept, so the window and the tray agree on how
    // long a problem has lasted.
    const StatusReading status =
        read_status({state, careers, memory.unconfirmed_since, &memory.failing, now, wall_now});
    EXPECT_EQ(status.line, c.line);
    EXPECT_EQ(status.line_text, c.line_text);
    EXPECT_EQ(status.busy, c.busy);
    EXPECT_EQ(status.look.mood, c.mood);
    EXPECT_EQ(status.look.tooltip, c.tooltip);
    // The tray shows exactly that reading.
    EXPECT_EQ(tray.look, status.look);
    // It never says all is well unless the window would.
    if (status.look.tooltip == "Kestrow: all careers synced") {
      EXPECT_EQ(status.line, StatusLine::AllSynced);
    }
  }
}

// A pause says until when in place of the sync status, with the idle look even while the
// player's own syncs go, and the reading changes by itself when it ends.
TEST(StatusReading, APauseSaysUntilWhenAndEndsByItself) {
  // until is a wall-clock second. later moves both clocks by the same number of seconds.
  const struct {
    const char* what;
    std::function<void(AppState&)> make;
    std::uint64_t until;
    std::chrono::seconds later;
    StatusLine line;
    std::string line_text;
    TrayMood mood;
    std::string tooltip;
  } cases[] = {
      {"paused for an hour, a sync of the player's on its way",
       [](AppState& s) {
         // The pending sync would give the Syncing mood without the pause; paused, the mood stays
         // Idle.
         listed(s, save("Lyon"), summary(1, "Lyon"));
         s.sync_pending.insert(save("Lyon").path);
       },
       kWallStart + 3600, 0s, StatusLine::Paused, "Paused until 23:13", TrayMood::Idle,
       "Kestrow: paused until 23:13"},
      {"paused until tomorrow", [](AppState&) {}, 1'700'020'800, 0s, StatusLine::Paused,
       "Paused until 04:00 on 15 Nov 2023", TrayMood::Idle,
       "Kestrow: paused until 04:00 on 15 Nov 2023"},
      {"the pause's last second", [](AppState&) {}, kWallStart + 3600, 3599s, StatusLine::Paused,
       "Paused until 23:13", TrayMood::Idle, "Kestrow: paused until 23:13"},
      {"the pause has ended", [](AppState&) {}, kWallStart + 3600, 3600s, StatusLine::AllSynced,
       "\u2714 All careers synced", TrayMood::Idle, "Kestrow: all careers synced"},
      {"paused and signed out",
       [](AppState& s) {
         // Signed out while paused, the line still says paused but the tooltip tells the sign-in
         // state.
         s.token.reset();
         s.account.reset();
       },
       kWallStart + 3600, 0s, StatusLine::Paused, "Paused until 23:13", TrayMood::Idle,
       "Kestrow: not signed in"},
      {"paused without a saves folder", [](AppState& s) { s.folders.clear(); }, kWallStart + 3600,
       0s, StatusLine::NoSavesFolder, "No saves folder", TrayMood::Idle,
       "Kestrow: no saves folder found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The C library picks up a changed TZ only when tzset runs, so the times below are formatted
    // in UTC.
    ScopedEnv zone("TZ", "UTC");
    tzset();
    AppState state = signed_in();
    c.make(state);
    // paused_until is set after make, so no case's setup can override it.
    state.config.paused_until = c.until;
    const CareersWithStatus careers = careers_with_status(career_inputs(state));
    const auto now = kStart + c.later;
    // No tray memory is passed, so how long a problem has lasted plays no part here.
    const StatusReading status = read_status(
        {state, careers, std::nullopt, nullptr, now, kWallStart + std::uint64_t(c.later.count())});
    EXPECT_EQ(status.line, c.line);
    EXPECT_EQ(status.line_text, c.line_text);
    EXPECT_EQ(status.look.mood, c.mood);
    EXPECT_EQ(status.look.tooltip, c.tooltip);
    if (status.line == StatusLine::Paused) {
      // Read again the moment the pause ends, without waiting for anything else to change.
      ASSERT_TRUE(status.changes);
      // changes is a steady-clock instant: the pause's wall-clock length is added to kStart.
      // kWallStart + 3600 gives kStart + 3600 s, even for the reading taken 3599 s in.
      EXPECT_EQ(*status.changes, kStart + std::chrono::seconds(c.until - kWallStart));
    }
  }
  tzset();
}

// A failure dated in the cache counts from then, with nothing remembered of an earlier run: 24
// hours mean 24 hours of the player's time across restarts.
TEST(StatusReading, AFailureDatedInTheCacheCountsFromItsDateAfterARestart) {
  AppState state = signed_in();
  const std::string key = cache_key(save("Lyon").path);
  failed(state, save("Lyon"), summary(1, "Lyon"));
  TrayMemory fresh;  // undated, as an older version wrote it: counted from now
  // An undated failure counts from this read, so it is Idle at once.
  EXPECT_EQ(read_tray(state, fresh, kStart, kWallStart).look.mood, TrayMood::Idle);

  // Dated 25 hours before the wall clock, the failure is already past 24 hours on a fresh memory's
  // first read. Attention and a notice come without waiting.
  state.cache.entry(key).error_since = kWallStart - 25 * 3600;
  TrayMemory after_restart;
  const TrayReading reading = read_tray(state, after_restart, kStart, kWallStart);
  EXPECT_EQ(reading.look, (TrayLook{TrayMood::Attention, "Kestrow: 1 save needs attention"}));
  ASSERT_EQ(reading.notices.size(), 1u);
  EXPECT_EQ(reading.notices[0].cause, "save:" + key);

  // Dated an hour ago: attention comes 23 hours from now.
  state.cache.entry(key).error_since = kWallStart - 3600;
  TrayMemory other;
  // An hour already gone leaves 23 of the 24 hours, counted on the steady clock from kStart.
  EXPECT_EQ(read_tray(state, other, kStart, kWallStart).read_again_at, kStart + 23h);
}

// A state read once at the start and again after `later`, unchanged.
TrayReading read_after(const AppState& state, std::chrono::minutes later,
                       TrayMemory* kept = nullptr) {
  // Without a kept memory a fresh one is used, so the problem's clock starts at kStart.
  TrayMemory fresh;
  TrayMemory& memory = kept ? *kept : fresh;
  read_tray(state, memory, kStart, kWallStart);
  return read_tray(state, memory, kStart + later, kWallStart + 60 * later.count());
}

// A state read at the start and again after later; only the tray's look is checked.
struct LastingCase {
  const char* what;
  std::function<void(AppState&)> make;
  std::chrono::minutes later;
  TrayMood mood;
  std::string tooltip;
};

TEST(TrayStatus, AProblemAsksForThePlayerOnlyOnceItHasLasted) {
  // Only the account goes and the token stays: "connecting" for 29 minutes, "sign in again" from
  // 30.
  const auto no_account = [](AppState& s) { s.account.reset(); };
  const auto failing_lyon = [](AppState& s) { failed(s, save("Lyon"), summary(1, "Lyon")); };
  const LastingCase cases[] = {
      {"no account for 29 minutes", no_account, 29min, TrayMood::Idle, "Kestrow: connecting\u2026"},
      {"no account for 30 minutes", no_account, 30min, TrayMood::Attention,
       "Kestrow: sign in again"},
      {"a failing save for 23 hours 59", failing_lyon, 24h - 1min, TrayMood::Idle,
       "Kestrow: 1 career to sync"},
      {"a failing save for 24 hours", failing_lyon, 24h, TrayMood::Attention,
       "Kestrow: 1 save needs attention"},
      {"a save that could not be read, for 24 hours",
       [](AppState& s) { failed(s, save("Broken"), std::nullopt); }, 24h, TrayMood::Attention,
       "Kestrow: 1 save needs attention"},
      {"two failing careers for 24 hours",
       [&](AppState& s) {
         failing_lyon(s);
         failed(s, save("Porto"), summary(2, "Porto"));
       },
       24h, TrayMood::Attention, "Kestrow: 2 saves need attention"},
      {"a failing save, being synced again, for 24 hours",
       [&](AppState& s) {
         failing_lyon(s);
         s.sync_pending.insert(save("Lyon").path);
       },
       24h, TrayMood::Attention, "Kestrow: 1 save needs attention"},
      {"sign-in comes before the saves",
       [&](AppState& s) {
         failing_lyon(s);
         no_account(s);
       },
       24h, TrayMood::Attention, "Kestrow: sign in again"},
      {"only the latest save of a career counts",
       [](AppState& s) {
         // The failing backup is older (400 against 600) than the synced save of the same career,
         // so its failure does not count.
         synced(s, save("Lyon", 600), 1, "Lyon");
         failed(s, save("Lyon backup", 400), summary(1, "Lyon"));
       },
       24h, TrayMood::Idle, "Kestrow: all careers synced"},
      {"an error about an older version of the save",
       [](AppState& s) {
         // The error and cache entry are for mtime 500 while the listing now says 900, so the
         // failure does not count, yet the career still reads as to sync.
         failed(s, save("Lyon"), summary(1, "Lyon"));
         s.saves.front().mtime = 900;  // the game wrote it again since
       },
       24h, TrayMood::Idle, "Kestrow: 1 career to sync"},
  };
  for (const LastingCase& c : cases) {
    SCOPED_TRACE(c.what);
    AppState state = signed_in();
    c.make(state);
    const TrayReading reading = read_after(state, c.later);
    EXPECT_EQ(reading.look.mood, c.mood);
    EXPECT_EQ(reading.look.tooltip, c.tooltip);
  }
}

TEST(TrayStatus, TheReadingSaysWhenTimeAloneWillChangeIt) {
  AppState state = signed_in();
  TrayMemory memory;
  // Both clocks move together, as they do for the player.
  const auto read_at = [&](std::chrono::minutes after) {
    return read_tray(state, memory, kStart + after, kWallStart + 60 * after.count()).read_again_at;
  };
  // Nothing is wrong, so there is no time to read again.
  EXPECT_EQ(read_at(0min), std::nullopt);

  state.account.reset();
  // The missing account is first seen at 10 minutes, and its 30 minutes run to kStart + 40min.
  EXPECT_EQ(read_at(10min), kStart + 40min);
  // The failure is first seen at 20 minutes, so its 24 hours run to kStart + 20min + 24h, later
  // than the account's deadline.
  failed(state, save("Lyon"), summary(1, "Lyon"));
  // The earlier of the two.
  EXPECT_EQ(read_at(20min), kStart + 40min);
  // An empty account object counts as confirmed, which leaves only the failure's deadline.
  state.account = json::object();
  EXPECT_EQ(read_at(30min), kStart + 20min + 24h);
  // Once it asks for the player, nothing more happens by itself.
  EXPECT_EQ(read_at(20min + 24h), std::nullopt);
}

// Sorts by cause so the comparison does not depend on the order the notices come in.
std::vector<TrayNotice> by_cause(std::vector<TrayNotice> notices) {
  std::sort(notices.begin(), notices.end(),
            [](const TrayNotice& a, const TrayNotice& b) { return a.cause < b.cause; });
  return notices;
}

TEST(TrayStatus, EachCauseIsToldOnceUntilItClears) {
  ScopedEnv utc("TZ", "UTC");
  tzset();
  AppState state = signed_in();
  const SaveFile lyon = save("Lyon");
  // A save with a summary is named in its notice by the club. The unreadable Broken is named by
  // its save name.
  failed(state, lyon, summary(1, "Olympique Lyonnais"));
  failed(state, save("Broken"), std::nullopt);
  TrayMemory memory;
  auto now = kStart;
  // Reads at a wall time a week on while now steps the steady clock. Each notice's date comes from
  // when its failure was first seen, not from this wall time.
  const auto read = [&] { return read_tray(state, memory, now, kWallStart + 7 * 86400).notices; };
  const std::string lyon_cause = "save:" + cache_key(lyon.path);
  const TrayNotice lyon_notice{
      lyon_cause,
      "Kestrow could not sync Olympique Lyonnais since 14 Nov 2023. Open Kestrow to see why."};
  const TrayNotice broken_notice{
      "save:" + cache_key(save("Broken").path),
      "Kestrow could not sync Broken since 14 Nov 2023. Open Kestrow to see why."};
  const TrayNotice signed_out_notice{"signed-out",
                                     "Kestrow signed you out. Open Kestrow to sign in again."};

  // The failures are first seen at the start, on 14 Nov; the notices come a day later.
  EXPECT_TRUE(read_tray(state, memory, now, kWallStart).notices.empty());
  now += 24h;
  // After 24 hours both failures are told.
  EXPECT_EQ(by_cause(read()), (std::vector<TrayNotice>{broken_notice, lyon_notice}));
  // Read again straight away, nothing is told, because both causes were already told.
  EXPECT_TRUE(read().empty());

  // The service signs the player out: that is new, the saves are not.
  sign_out(state, "You were signed out. Sign in again.");
  // Only the sign-out is new; the failures already told stay silent.
  EXPECT_EQ(read(), std::vector<TrayNotice>{signed_out_notice});
  EXPECT_TRUE(read().empty());

  // Lyon syncs at last; when it fails again, that is a new failure with a day of its own.
  state.token = "again";
  // With the error gone and this mtime synced, the Lyon cause clears, so a later failure can be
  // told again.
  state.cache.entry(cache_key(lyon.path)).error.reset();
  state.cache.entry(cache_key(lyon.path)).synced_mtime = lyon.mtime;
  EXPECT_TRUE(read().empty());
  auto& entry = state.cache.entry(cache_key(lyon.path));
  entry.synced_mtime.reset();
  entry.error = "Server: 500";
  // The new failure is first seen on a wall clock two days on, which is the date its notice gives.
  // At that first sight nothing is told yet.
  EXPECT_TRUE(read_tray(state, memory, now, kWallStart + 2 * 86400).notices.empty());
  now += 24h;
  EXPECT_EQ(read(), (std::vector<TrayNotice>{TrayNotice{
                        lyon_cause,
                        "Kestrow could not sync Olympique Lyonnais since 16 Nov 2023. Open "
                        "Kestrow to see why."}}));

  // Signed out again by the service, after signing in: told again.
  sign_out(state, "You were signed out. Sign in again.");
  // Signing in again cleared the earlier sign-out cause, so the same cause is told a second time.
  EXPECT_EQ(read(), std::vector<TrayNotice>{signed_out_notice});
}

TEST(TrayStatus, DaysAreLocalCalendarDays) {
  const struct {
    const char* zone;
    std::uint64_t time;
    const char* day;
  } cases[] = {
      {"UTC", kWallStart, "14 Nov 2023"},
      {"UTC", 0, "1 Jan 1970"},
      {"Asia/Tokyo", kWallStart, "15 Nov 2023"},  // already the next morning there
      {"UTC", 1'709'164'800, "29 Feb 2024"},
  };
  // Each zone is set and applied with tzset before formatting. kWallStart falls on the next
  // calendar day in Asia/Tokyo, and time 0 gives the epoch's day in UTC.
  for (const auto& c : cases) {
    ScopedEnv zone("TZ", c.zone);
    tzset();
    EXPECT_EQ(day_text(c.time), c.day) << c.zone << " " << c.time;
  }
  // Applies the zone again after the last scoped TZ has ended, so later tests do not format in a
  // test zone.
  tzset();
}

}  // namespace

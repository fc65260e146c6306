/*
 * Tests how saves are grouped into careers by the key (save_id, date_created, created_on_build)
 * read from their cached summaries, how careers and their saves are ordered, which sync status
 * each save gets, and which saves careers_to_sync offers. The helpers build a save, a summary as
 * JSON, and a cache entry that holds that summary for the save's size and time. Each test fills an
 * AppState, gets the career inputs from it, and checks careers_with_status, sync_status,
 * cached_summary or careers_to_sync against expected values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "state/careers.h"

namespace {

using nlohmann::json;

// Every save gets the path "/games/<name>.fm" and, unless given, a size of 1000.
SaveFile save(const std::string& name, std::uint64_t mtime, std::uint64_t size = 1000) {
  return SaveFile{"/games/" + name + ".fm", name, size, mtime};
}

json summary(std::uint64_t save_id, const std::string& date_created, std::uint64_t build,
             const std::string& ingame_date = "2031-05-01", std::uint64_t seconds = 7200) {
  // Parsed back from its own text so the values have the types a read summary has; for example,
  // nlohmann reads a non-negative integer as unsigned.
  return json::parse(json{{"save_id", save_id},
                          {"date_created", date_created},
                          {"created_on_build", build},
                          {"ingame_date", ingame_date},
                          {"game_time_seconds", seconds},
                          {"humans", {{{"club", "Lyon"}}}}}
                         .dump());
}

// Records a summary for the save's current size and time (or for an older version when stale).
FileEntry& summarized(AppState& state, const SaveFile& s, json value, bool stale = false) {
  // The entry records the size and time it describes. When stale is set its time is 100 earlier,
  // so a save at 900 gets an entry for 800, and the summary is not current.
  FileEntry& e = state.cache.entry(cache_key(s.path));
  e.size = s.size;
  e.mtime = stale ? s.mtime - 100 : s.mtime;
  e.summary = std::move(value);
  return e;
}

// Lists the save names of each career in their order, so a whole grouping can be compared in one
// line.
std::vector<std::vector<std::string>> names(const std::vector<Career>& list) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : list) {
    out.emplace_back();
    for (const SaveFile* s : c.saves)
      out.back().push_back(s->name);
  }
  return out;
}

using Names = std::vector<std::vector<std::string>>;

// The two saves with the same key form one career, the newer one first; a different build alone is
// enough to make a separate career.
TEST(Careers, SavesWithEqualKeysFormOneCareerNewestFirst) {
  AppState state;
  const auto older = save("Career backup", 100);
  const auto latest = save("Career", 200);
  const auto other_build = save("Rebuilt", 150);
  state.saves = {latest, other_build, older};
  summarized(state, latest, summary(12, "2024-08-01", 3));
  summarized(state, older, summary(12, "2024-08-01", 3));
  summarized(state, other_build, summary(12, "2024-08-01", 4));

  const auto all = careers_with_status(career_inputs(state));
  const auto& list = all.careers;
  // Careers are ordered newest first by their latest save: "Career" at 200 comes before "Rebuilt"
  // at 150.
  EXPECT_EQ(names(list), (Names{{"Career", "Career backup"}, {"Rebuilt"}}));
  ASSERT_TRUE(list[0].key && list[1].key);
  EXPECT_EQ(*list[0].key, (CareerKey{12, "2024-08-01", 3}));
  EXPECT_EQ(*list[1].key, (CareerKey{12, "2024-08-01", 4}));
}

// Ties are broken by save_id, then by date_created in byte order, then by build; saves without a
// key come last, in the order of state.saves.
TEST(Careers, EqualTimesFollowKeyOrderThenKeylessInSaveOrder) {
  AppState state;
  // Every latest save has the same time, so key order decides.
  const auto no_entry = save("no entry", 500);
  const auto b_lower = save("b lower", 500);
  const auto a_upper = save("A upper", 500);
  const auto prefix = save("prefix", 500);
  const auto longer = save("longer", 500);
  const auto id_one = save("id one", 500);
  const auto build_two = save("build two", 500);
  const auto null_summary = save("null summary", 500);
  state.saves = {no_entry, b_lower, a_upper, prefix, longer, null_summary, id_one, build_two};
  summarized(state, b_lower, summary(2, "b", 1));
  summarized(state, a_upper, summary(2, "B", 1));  // "B" < "b" in byte order
  summarized(state, longer, summary(2, "2024-01-01", 1));
  summarized(state, prefix, summary(2, "2024-01", 1));  // a proper prefix sorts first
  summarized(state, id_one, summary(1, "zzz", 9));
  summarized(state, build_two, summary(2, "b", 2));
  summarized(state, null_summary, json(nullptr));

  EXPECT_EQ(names(careers_with_status(career_inputs(state)).careers), (Names{{"id one"},
                                                                             {"prefix"},
                                                                             {"longer"},
                                                                             {"A upper"},
                                                                             {"b lower"},
                                                                             {"build two"},
                                                                             {"no entry"},
                                                                             {"null summary"}}));
}

// The stale summary still puts "Career" (900) with its copy. The keyless "Loose" (700) sits
// between the careers by its time, so keyless saves go last only on equal times.
TEST(Careers, NewerCareersComeFirstAndStaleSummariesKeepTheirCareer) {
  AppState state;
  const auto rewritten = save("Career", 900);  // written again since its summary
  const auto copy = save("Career copy", 300);
  const auto other = save("Other", 600);
  const auto loose = save("Loose", 700);
  state.saves = {rewritten, loose, other, copy};
  summarized(state, rewritten, summary(5, "x", 1), /*stale=*/true);
  summarized(state, copy, summary(5, "x", 1));
  summarized(state, other, summary(1, "a", 1));

  EXPECT_EQ(names(careers_with_status(career_inputs(state)).careers),
            (Names{{"Career", "Career copy"}, {"Loose"}, {"Other"}}));
}

TEST(Careers, SummariesWithoutAValidKeyGiveKeylessCareers) {
  // A float, a string or a negative save_id, a numeric date, a missing build and an array all give
  // no key.
  for (const char* text : {R"({"save_id": 12.0, "date_created": "d", "created_on_build": 1})",
                           R"({"save_id": "12", "date_created": "d", "created_on_build": 1})",
                           R"({"save_id": -12, "date_created": "d", "created_on_build": 1})",
                           R"({"save_id": 12, "date_created": 7, "created_on_build": 1})",
                           R"({"save_id": 12, "date_created": "d"})", R"([12, "d", 1])"}) {
    const json value = json::parse(text);
    EXPECT_EQ(career_key(value), std::nullopt) << text;
    // A value that gives no key gives no checkpoint either.
    EXPECT_EQ(checkpoint_of(value), std::nullopt) << text;
  }
  const json valid = summary(12, "d", 1, "2030-01-01", 60);
  EXPECT_EQ(career_key(valid), (CareerKey{12, "d", 1}));
  EXPECT_EQ(checkpoint_of(valid), (Checkpoint{12, "d", 1, "2030-01-01", 60}));
  json no_time = valid;
  no_time.erase("game_time_seconds");
  // A checkpoint also needs the in-game time, but the key does not.
  EXPECT_EQ(checkpoint_of(no_time), std::nullopt);
  EXPECT_TRUE(career_key(no_time).has_value());
}

// No entry, or an entry with only an error, gives nothing. An entry is current only when both its
// size and its time match the save.
TEST(Careers, CachedSummaryTellsWhetherItIsCurrent) {
  AppState state;
  const auto s = save("Career", 100, 10);
  EXPECT_FALSE(cached_summary(career_inputs(state), s).has_value());
  state.cache.entry(cache_key(s.path)).error = "Unsupported or damaged save";
  EXPECT_FALSE(cached_summary(career_inputs(state), s).has_value());

  summarized(state, s, summary(1, "a", 1));
  auto found = cached_summary(career_inputs(state), s);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->current);
  // The pointer comparison shows that the summary is read from the cache and not copied.
  EXPECT_EQ(found->summary,
            &state.cache.find(cache_key(s.path))->summary->value());  // read in place
  EXPECT_FALSE(cached_summary(career_inputs(state), save("Career", 100, 11))->current);
  EXPECT_FALSE(cached_summary(career_inputs(state), save("Career", 101, 10))->current);
}

struct StatusCase {
  const char* what;
  std::function<void(AppState&, const SaveFile&)> arrange;
  SyncStatus expected;
};

// Lets gtest print a case by its description instead of its bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.what;
}

// Matches summary(7, "c", 1) with its default in-game date and time, so a current summary of that
// career is a checkpoint the service holds.
const Checkpoint kHeld{7, "c", 1, "2031-05-01", 7200};

class SyncStatusRules : public testing::TestWithParam<StatusCase> {};

TEST_P(SyncStatusRules, FirstMatchingRuleWins) {
  AppState state;
  const auto s = save("Career", 1000);
  state.saves = {s};
  GetParam().arrange(state, s);
  // In order, the table shows these rules: a pending sync gives Syncing; a held checkpoint with a
  // current summary gives Synced; otherwise synced_mtime equal to the save's time gives Synced,
  // and an earlier one gives Changed. A recorded error changes nothing.
  EXPECT_EQ(sync_status(career_inputs(state), s), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncStatusRules,
    testing::Values(
        StatusCase{"no cache entry", [](AppState&, const SaveFile&) {}, SyncStatus::NotSynced},
        StatusCase{"no cache entry, sync pending",
                   [](AppState& st, const SaveFile& s) { st.sync_pending.insert(s.path); },
                   SyncStatus::Syncing},
        StatusCase{"summarized, never synced",
                   [](AppState& st, const SaveFile& s) { summarized(st, s, summary(7, "c", 1)); },
                   SyncStatus::NotSynced},
        StatusCase{"synced at the save's time",
                   [](AppState& st, const SaveFile& s) {
                     st.cache.entry(cache_key(s.path)).synced_mtime = s.mtime;
                   },
                   SyncStatus::Synced},
        StatusCase{"synced one second before the save's time",
                   [](AppState& st, const SaveFile& s) {
                     st.cache.entry(cache_key(s.path)).synced_mtime = s.mtime - 1;
                   },
                   SyncStatus::Changed},
        StatusCase{"synced, with an error from a later attempt",
                   [](AppState& st, const SaveFile& s) {
                     auto& e = st.cache.entry(cache_key(s.path));
                     e.synced_mtime = s.mtime;
                     e.error = "Network: timeout";
                   },
                   SyncStatus::Synced},
        StatusCase{"checkpoint held by the service, never synced from here",
                   [](AppState& st, const SaveFile& s) {
                     summarized(st, s, summary(7, "c", 1));
                     st.checkpoints.insert(kHeld);
                   },
                   SyncStatus::Synced},
        StatusCase{"checkpoint held wins over an older synced_mtime",
                   [](AppState& st, const SaveFile& s) {
                     summarized(st, s, summary(7, "c", 1)).synced_mtime = s.mtime - 50;
                     st.checkpoints.insert(kHeld);
                   },
                   SyncStatus::Synced},
        StatusCase{"checkpoint held but the summary is stale: synced_mtime decides",
                   [](AppState& st, const SaveFile& s) {
                     summarized(st, s, summary(7, "c", 1), true).synced_mtime = s.mtime - 50;
                     st.checkpoints.insert(kHeld);
                   },
                   SyncStatus::Changed},
        StatusCase{"the service holds another state of the career",
                   [](AppState& st, const SaveFile& s) {
                     summarized(st, s, summary(7, "c", 1, "2031-05-02"));
                     st.checkpoints.insert(kHeld);
                   },
                   SyncStatus::NotSynced},
        StatusCase{"pending sync wins over a held checkpoint",
                   [](AppState& st, const SaveFile& s) {
                     summarized(st, s, summary(7, "c", 1));
                     st.checkpoints.insert(kHeld);
                     st.sync_pending.insert(s.path);
                   },
                   SyncStatus::Syncing}));

TEST(CareersToSync, LatestSaveOfEveryKeyedCareerThatNeedsSyncingInCareerOrder) {
  AppState state;
  const auto never = save("Never synced", 900);
  // "Never synced" and "Changed" are picked, in career order. "Loose" has no key; "Changed older
  // copy" is not its career's latest save; "Pending" is already syncing.
  const auto loose = save("Loose", 850);  // no summary: never picked automatically
  const auto changed = save("Changed", 800);
  const auto synced = save("Synced latest", 700);
  const auto synced_older = save("Changed older copy", 600);
  const auto pending = save("Pending", 500);
  state.saves = {never, loose, changed, synced, synced_older, pending};
  summarized(state, never, summary(1, "n", 1));
  summarized(state, changed, summary(2, "c", 1)).synced_mtime = changed.mtime - 1;
  summarized(state, synced, summary(3, "s", 1)).synced_mtime = synced.mtime;
  summarized(state, synced_older, summary(3, "s", 1)).synced_mtime = synced_older.mtime - 10;
  summarized(state, pending, summary(4, "p", 1));
  state.sync_pending.insert(pending.path);

  std::vector<std::string> picked;
  for (const auto& s : careers_to_sync(career_inputs(state)))
    picked.push_back(s.name);
  EXPECT_EQ(picked, (std::vector<std::string>{"Never synced", "Changed"}));
}

// The career logic reads the facts derived when a summary is stored; whichever way the summary
// changes, they must describe the new one.
TEST(Careers, FollowEveryChangeOfASummary) {
  AppState state;
  const auto s = save("Career", 1000);
  const auto other = save("Other career", 900);
  state.saves = {s, other};
  summarized(state, other, summary(2, "b", 1));
  state.checkpoints.insert(Checkpoint{1, "a", 1, "2031-05-01", 7200});
  // Finds the career key and status of the save named "Career" in the whole career listing, so
  // that every change below is seen the way the list shows it.
  const auto career_of = [&] {
    const auto all = careers_with_status(career_inputs(state));
    for (std::size_t i = 0; i < all.careers.size(); ++i) {
      for (std::size_t j = 0; j < all.careers[i].saves.size(); ++j) {
        if (all.careers[i].saves[j]->name != "Career") continue;
        const CareerKey* key = all.careers[i].key;
        return std::pair(key ? std::optional(*key) : std::nullopt, all.statuses[i][j]);
      }
    }
    ADD_FAILURE() << "save missing from the careers";
    return std::pair(std::optional<CareerKey>(), SyncStatus::NotSynced);
  };
  using Seen = std::pair<std::optional<CareerKey>, SyncStatus>;

  FileEntry& e = summarized(state, s, summary(1, "a", 1));
  EXPECT_EQ(career_of(), Seen(CareerKey{1, "a", 1}, SyncStatus::Synced));  // checkpoint held

  // Assigning only the summary must update the key and checkpoint derived from it.
  e.summary = summary(2, "b", 1, "2031-06-01");  // another career, a state the service lacks
  EXPECT_EQ(career_of(), Seen(CareerKey{2, "b", 1}, SyncStatus::NotSynced));

  FileEntry copy = e;
  copy.summary = summary(1, "a", 1);
  // Replacing the whole entry must also bring its derived facts along.
  e = copy;  // assigned as a whole entry
  EXPECT_EQ(career_of(), Seen(CareerKey{1, "a", 1}, SyncStatus::Synced));

  // A JSON null counts as a summary with no key, just like having no summary.
  e.summary = json(nullptr);  // summarized, nothing returned
  EXPECT_EQ(career_of(), Seen(std::nullopt, SyncStatus::NotSynced));

  e.summary.reset();
  EXPECT_EQ(career_of(), Seen(std::nullopt, SyncStatus::NotSynced));

  e.summary = summary(2, "b", 1);
  // The cache is round-tripped through its encoding, as at start-up, and the derived facts must
  // match those computed from the decoded value.
  state.cache = *decode_cache(encode_cache(state.cache));  // as read back at start-up
  EXPECT_EQ(career_of(), Seen(CareerKey{2, "b", 1}, SyncStatus::NotSynced));
  const SaveSummary& loaded = *state.cache.find(cache_key(s.path))->summary;
  EXPECT_EQ(loaded.key(), career_key(loaded.value()));
  EXPECT_EQ(loaded.checkpoint(), checkpoint_of(loaded.value()));
  EXPECT_EQ(loaded.checkpoint_hash(), CheckpointHash{}(*loaded.checkpoint()));
  EXPECT_EQ(loaded.key_hash(), career_key_hash(*loaded.key()));
}

// Paths that differ only in bytes that are not valid text share one path text, and so one cache
// entry; a pending sync still belongs to its own path alone.
TEST(Careers, PendingSyncTellsApartPathsThatShareAText) {
  AppState state;
  // 0xFF and 0xFE are not valid text, and both become the replacement character, so the two paths
  // share one path key and one cache entry.
  const SaveFile a{"/games/Car\xff.fm", "Car\xEF\xBF\xBD", 10, 200};
  const SaveFile b{"/games/Car\xfe.fm", "Car\xEF\xBF\xBD", 10, 100};
  ASSERT_EQ(a.path_key(), b.path_key());
  state.saves = {a, b};
  // A pending sync is kept by raw path, so only a is Syncing, while b stays NotSynced.
  state.sync_pending.insert(a.path);

  const auto all = careers_with_status(career_inputs(state));
  ASSERT_EQ(all.careers.size(), 2u);
  // a is newer (200 against 100), so its career comes first.
  EXPECT_EQ(all.careers[0].saves[0]->path, a.path);
  EXPECT_EQ(all.statuses[0][0], SyncStatus::Syncing);
  EXPECT_EQ(all.statuses[1][0], SyncStatus::NotSynced);
  EXPECT_EQ(sync_status(career_inputs(state), b), SyncStatus::NotSynced);
}

}  // namespace

namespace {

TEST(CareersWithStatus, GivesTheSameAnswersAsTheQuestionsAskedOneByOne) {
  AppState state;
  for (int i = 0; i < 12; ++i) {
    // Times fall by 10 per save, from 1000 down to 890, so save 0 is the newest.
    const auto s = save("Save " + std::to_string(i), 1000 - static_cast<std::uint64_t>(i) * 10);
    state.saves.push_back(s);
    // The save ids cycle through 0, 1 and 2, every fifth save starting with the first gets a stale
    // summary, and the saves at even positions were synced either at their time or 1–2 earlier.
    if (i % 4 == 3) continue;  // no cache entry
    FileEntry& e = summarized(state, s, summary(static_cast<std::uint64_t>(i % 3), "d", 1),
                              /*stale=*/i % 5 == 0);
    if (i % 2 == 0) e.synced_mtime = s.mtime - static_cast<std::uint64_t>(i % 3);
  }
  // The pending path under "/elsewhere" belongs to no save and must change no status.
  state.sync_pending = {state.saves[4].path, state.saves[7].path, "/elsewhere/x.fm"};
  state.checkpoints.insert(Checkpoint{1, "d", 1, "2031-05-01", 7200});
  const auto in = career_inputs(state);

  const auto all = careers_with_status(in);
  ASSERT_EQ(all.statuses.size(), all.careers.size());
  std::set<SyncStatus> seen;
  for (std::size_t i = 0; i < all.careers.size(); ++i) {
    ASSERT_EQ(all.statuses[i].size(), all.careers[i].saves.size());
    for (std::size_t j = 0; j < all.careers[i].saves.size(); ++j) {
      // Each status from the combined pass must equal what sync_status gives for that save alone.
      EXPECT_EQ(all.statuses[i][j], sync_status(in, *all.careers[i].saves[j]))
          << all.careers[i].saves[j]->name;
      seen.insert(all.statuses[i][j]);
    }
  }
  EXPECT_EQ(seen.size(), 4u);  // the fixture reaches every status
  // Three careers (save ids 0, 1 and 2); only the latest save of the third, "Save 2", needs a
  // sync. The older copies that changed and the saves without a summary are never offered.
  const std::vector<SaveFile> expected = {state.saves[2]};
  std::vector<SaveFile> to_sync;
  for (const SaveFile* s : all.to_sync)
    to_sync.push_back(*s);
  EXPECT_EQ(to_sync, expected);
  // careers_to_sync gives the same saves as the combined pass.
  EXPECT_EQ(careers_to_sync(in), expected);
}

}  // namespace

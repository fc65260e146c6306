#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "api/api_error.h"
#include "api/json_depth.h"
#include "config/cache.h"
#include "config/data_dir.h"
#include "platform/filesystem.h"
#include "support/table_case.h"
#include "support/temp_dir.h"

namespace {

using table_case::PrintTo;

using nlohmann::json;
using namespace std::string_literals;

TEST(CacheFile, EmptyCacheIsThreeLines) {
  EXPECT_EQ(encode_cache(Cache{}), "{\n  \"files\": {}\n}");
}

TEST(CacheFile, EntryIsWrittenInFileOrderWithSortedSummaryMembers) {
  Cache cache;
  FileEntry& e = cache.entry("/g/Career.fm");
  e.size = 42;
  e.mtime = 1700000000;
  e.summary = json::parse(R"({"zeta": 1, "Alpha": {"b": 2, "a": [3, {"y": 1, "x": 0}]},
                             "club": "Atlético"})");
  e.synced_mtime = 1700000001;
  e.error = "Unsupported or damaged save";
  e.error_since = 1700000002;
  e.error_kind = ApiErrorKind::UnsupportedSave;
  EXPECT_EQ(encode_cache(cache),
            "{\n"
            "  \"files\": {\n"
            "    \"/g/Career.fm\": {\n"
            "      \"size\": 42,\n"
            "      \"mtime\": 1700000000,\n"
            "      \"summary\": {\n"
            "        \"Alpha\": {\n"
            "          \"a\": [\n"
            "            3,\n"
            "            {\n"
            "              \"x\": 0,\n"
            "              \"y\": 1\n"
            "            }\n"
            "          ],\n"
            "          \"b\": 2\n"
            "        },\n"
            "        \"club\": \"Atlético\",\n"
            "        \"zeta\": 1\n"
            "      },\n"
            "      \"synced_mtime\": 1700000001,\n"
            "      \"error\": \"Unsupported or damaged save\",\n"
            "      \"error_since\": 1700000002,\n"
            "      \"error_kind\": \"UnsupportedSave\"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(CacheFile, RoundTripKeepsEveryField) {
  Cache cache;
  auto& a = cache.entry("/g/Ünïcødé – Кариера.fm");
  a.size = UINT64_MAX;
  a.mtime = 0;
  a.summary = json::parse(R"({"humans": [{"club": "Ολυμπιακός"}], "save_id": 12,
                              "nested": {"deep": {"deeper": [null, true, 1.5]}}})");
  a.error = "Server: \"quoted\" back\\slash\nline\ttab\x01\x1f\x7f end";
  a.error_since = UINT64_MAX;
  a.error_kind = ApiErrorKind::Server;
  auto& b = cache.entry("/g/only size and mtime.fm");
  b.size = 1;
  b.mtime = 2;
  auto& c = cache.entry("/g/summary null.fm");
  c.summary = json(nullptr);
  c.synced_mtime = 5;

  auto back = decode_cache(encode_cache(cache));
  ASSERT_TRUE(back);
  // A summary of JSON null is written as null and reads back as absent.
  cache.files["/g/summary null.fm"].summary.reset();
  EXPECT_EQ(*back, cache);
}

FileEntry entry_of(std::uint64_t size, std::uint64_t mtime, std::optional<json> summary = {},
                   std::optional<std::uint64_t> synced_mtime = {},
                   std::optional<std::string> error = {},
                   std::optional<std::uint64_t> error_since = {},
                   std::optional<ApiErrorKind> error_kind = {}) {
  FileEntry e;
  e.error_since = error_since;
  e.error_kind = error_kind;
  e.size = size;
  e.mtime = mtime;
  if (summary) e.summary = std::move(*summary);
  e.synced_mtime = synced_mtime;
  e.error = std::move(error);
  return e;
}

Cache cache_of(std::initializer_list<std::pair<const char*, FileEntry>> entries) {
  Cache cache;
  for (const auto& [path, entry] : entries)
    cache.entry(path) = entry;
  return cache;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::optional<Cache> expected;  // absent: the file counts as damaged
};

class CacheDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CacheDecode, LoadsOrIsDiscarded) {
  const auto& c = GetParam();
  auto decoded = decode_cache(c.bytes);
  if (!c.expected) {
    EXPECT_FALSE(decoded) << encode_cache(*decoded);
  } else {
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *c.expected) << encode_cache(*decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheDecode,
    ::testing::Values(
        DecodeCase{"empty_files", R"({"files": {}})", Cache{}},
        DecodeCase{"only_size_and_mtime", R"({"files": {"/a.fm": {"size": 1, "mtime": 2}}})",
                   cache_of({{"/a.fm", entry_of(1, 2)}})},
        DecodeCase{"every_field",
                   R"({"files": {"/a.fm": {"error": "Network: down", "synced_mtime": 7,
                       "summary": {"save_id": 5, "humans": [{"club": "Ajax"}]},
                       "mtime": 2, "size": 1}}})",
                   cache_of({{"/a.fm", entry_of(1, 2, json::parse(R"({"save_id": 5,
                                                     "humans": [{"club": "Ajax"}]})"),
                                                7, "Network: down")}})},
        DecodeCase{"summary_of_any_kind",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "summary": [1, "x"]},
                                 "/b.fm": {"size": 1, "mtime": 2, "summary": false}}})",
                   cache_of({{"/a.fm", entry_of(1, 2, json::array({1, "x"}))},
                             {"/b.fm", entry_of(1, 2, json(false))}})},
        DecodeCase{"nulls_are_absent",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "summary": null,
                       "synced_mtime": null, "error": null}}})",
                   cache_of({{"/a.fm", entry_of(1, 2)}})},
        DecodeCase{"extra_key_skipped",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "note": [1]}}, "v": 3})",
                   cache_of({{"/a.fm", entry_of(1, 2)}})},
        DecodeCase{"path_repeated_later_wins",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error": "File: x"},
                                 "/b.fm": {"size": 5, "mtime": 6},
                                 "/a.fm": {"size": 3, "mtime": 4}}})",
                   cache_of({{"/a.fm", entry_of(3, 4)}, {"/b.fm", entry_of(5, 6)}})},
        DecodeCase{"array_forms",
                   R"([{"/a.fm": [1, 2, {"x": 1}, 3, "e"], "/b.fm": [1, 2, null, null, null]}])",
                   cache_of({{"/a.fm", entry_of(1, 2, json{{"x", 1}}, 3, "e")},
                             {"/b.fm", entry_of(1, 2)}})},
        DecodeCase{"entry_array_of_four", R"({"files": {"/a.fm": [1, 2, null, null]}})",
                   std::nullopt},
        DecodeCase{"failure_dated_with_its_kind",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error": "File: gone",
                       "error_since": 1700000000, "error_kind": "File"}}})",
                   cache_of({{"/a.fm", entry_of(1, 2, {}, {}, "File: gone", 1700000000,
                                                ApiErrorKind::File)}})},
        DecodeCase{
            "entry_array_of_seven",
            R"({"files": {"/a.fm": [1, 2, null, null, "e", 9, "RateLimited"]}})",
            cache_of({{"/a.fm", entry_of(1, 2, {}, {}, "e", 9, ApiErrorKind::RateLimited)}})},
        DecodeCase{"entry_array_of_six", R"({"files": {"/a.fm": [1, 2, null, null, "e", 9]}})",
                   std::nullopt},
        // A kind that a later version knows and this one does not is only unknown here.
        DecodeCase{"unknown_kind",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error": "x",
                       "error_kind": "Paused"}}})",
                   cache_of({{"/a.fm", entry_of(1, 2, {}, {}, "x")}})},
        DecodeCase{"kind_not_text",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error_kind": 3}}})",
                   std::nullopt},
        DecodeCase{"error_since_negative",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error_since": -1}}})",
                   std::nullopt},
        DecodeCase{"top_array_of_two", R"([{}, {}])", std::nullopt},
        DecodeCase{"missing_files", R"({"other": {}})", std::nullopt},
        DecodeCase{"files_twice", R"({"files": {}, "files": {}})", std::nullopt},
        DecodeCase{"files_not_object", R"({"files": []})", std::nullopt},
        DecodeCase{"entry_without_mtime", R"({"files": {"/a.fm": {"size": 1}}})", std::nullopt},
        DecodeCase{"size_repeated", R"({"files": {"/a.fm": {"size": 1, "size": 1, "mtime": 2}}})",
                   std::nullopt},
        DecodeCase{"summary_repeated",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "summary": 1, "summary": 2}}})",
                   std::nullopt},
        DecodeCase{"synced_mtime_fraction",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "synced_mtime": 1.5}}})",
                   std::nullopt},
        DecodeCase{"synced_mtime_negative",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "synced_mtime": -1}}})",
                   std::nullopt},
        DecodeCase{"size_as_text", R"({"files": {"/a.fm": {"size": "1", "mtime": 2}}})",
                   std::nullopt},
        DecodeCase{"size_too_large",
                   R"({"files": {"/a.fm": {"size": 18446744073709551616, "mtime": 2}}})",
                   std::nullopt},
        DecodeCase{"error_not_text", R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "error": 5}}})",
                   std::nullopt},
        DecodeCase{"one_bad_entry_among_good",
                   R"({"files": {"/a.fm": {"size": 1, "mtime": 2}, "/b.fm": {"size": 1}}})",
                   std::nullopt},
        DecodeCase{"truncated", R"({"files": {"/a.fm": {"size": 1, "mti)", std::nullopt},
        DecodeCase{"trailing_text", R"({"files": {}}])", std::nullopt},
        DecodeCase{"invalid_utf8_key", "{\"files\": {\"/a\xc3(.fm\": {\"size\": 1, \"mtime\": 2}}}",
                   std::nullopt},
        // Only whitespace may surround the value: a NUL byte does not end the file early, and a
        // byte-order mark is not whitespace.
        DecodeCase{"nul_then_more_text", "{\"files\": {}}\0garbage"s, std::nullopt},
        DecodeCase{"nul_at_the_end", "{\"files\": {}}\0"s, std::nullopt},
        DecodeCase{"byte_order_mark", "\xEF\xBB\xBF{\"files\": {}}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers read back as the kind the service client makes of them (whole numbers that are not
// negative unsigned, the rest signed, anything with a fraction or an exponent floating), so a
// summary is written back exactly as it was first stored.
TEST(CacheFile, NumbersInASummaryKeepTheirKind) {
  const std::string summary =
      R"({"a": -5, "b": 18446744073709551615, "c": 0.0025, "d": 1e3, "e": 0, "f": 10.0,
          "g": -9223372036854775808, "h": [1.5e300, -0.5]})";
  const auto decoded =
      decode_cache(R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "summary": )" + summary + "}}}");
  ASSERT_TRUE(decoded);
  const Cache expected = cache_of({{"/a.fm", entry_of(1, 2, json::parse(summary))}});
  EXPECT_EQ(encode_cache(*decoded), encode_cache(expected));
}

TEST(CacheFile, TextsAreEscapedAsStandardJson) {
  Cache cache;
  cache.entry("/g/a\"b\\c\n.fm").error = "x\x01y\x1f\x7f\b\f\r\t";
  const std::string bytes = encode_cache(cache);
  EXPECT_NE(bytes.find(R"("/g/a\"b\\c\n.fm": {)"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(R"("error": "x\u0001y\u001f)"
                       "\x7f"
                       R"(\b\f\r\t")"
                       ",\n"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(decode_cache(bytes), cache);
}

TEST(CacheFile, LargeGarbageFileLoadsEmpty) {
  TempHome home;
  std::string garbage(20u << 20, '\0');
  std::mt19937_64 random(7);
  for (auto& ch : garbage)
    ch = static_cast<char>(random());
  garbage[0] = '{';  // looks like JSON for one byte
  write_file(data_dir() / "cache.json", garbage);
  EXPECT_TRUE(Cache::load().files.empty());
  write_file(data_dir() / "cache.json", std::string(20u << 20, '['));
  EXPECT_TRUE(Cache::load().files.empty());
}

TEST(CacheFile, SaveAndLoadThroughTheDataFolder) {
  TempHome home;
  EXPECT_TRUE(Cache::load().files.empty());
  Cache cache;
  cache.entry("/g/a.fm").summary = json::parse(R"({"save_id": 1})");
  Cache::save(cache);
  EXPECT_EQ(Cache::load(), cache);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "cache.json.tmp"));

  // The two steps of a save, the encoding and the write, give the same file.
  cache.entry("/g/b.fm").error = "File: gone";
  write_cache_file(encode_cache(cache));
  EXPECT_EQ(read_file(data_dir() / "cache.json"), encode_cache(cache));
  EXPECT_EQ(Cache::load(), cache);
}

// The rename over cache.json fails when a folder with something in it stands in its place: the
// temporary file is removed and nothing else changes.
TEST(CacheFile, AFailedReplaceLeavesNoTemporaryFileAndChangesNothing) {
  TempHome home;
  write_file(data_dir() / "cache.json" / "inside", "kept");
  write_file(data_dir() / "config.json", "{}");
  Cache cache;
  cache.entry("/g/a.fm").size = 1;
  EXPECT_TRUE(platform::replace_file_explained(data_dir(), "cache.json", encode_cache(cache)));
  Cache::save(cache);

  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data_dir()))
    left.push_back(e.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::filesystem::path>{data_dir() / "cache.json",
                                                      data_dir() / "cache.json" / "inside",
                                                      data_dir() / "config.json"}));
  EXPECT_EQ(read_file(data_dir() / "cache.json" / "inside"), "kept");
  EXPECT_EQ(read_file(data_dir() / "config.json"), "{}");
}

TEST(CacheFile, LookupAndGetOrCreate) {
  Cache cache;
  EXPECT_EQ(cache.find("/x.fm"), nullptr);
  FileEntry& created = cache.entry("/x.fm");
  EXPECT_EQ(created, FileEntry{});
  created.error = "File: gone";
  ASSERT_NE(cache.find("/x.fm"), nullptr);
  EXPECT_EQ(cache.find("/x.fm")->error, "File: gone");
  EXPECT_EQ(&cache.entry("/x.fm"), cache.find("/x.fm"));
}

// A file written before error texts were bounded keeps only the first of a long one.
TEST(CacheFile, ALongErrorIsCutWhenRead) {
  const std::string long_error = "Server: " + std::string(100'000, 'e');
  const json file = {{"files", {{"/x.fm", {{"size", 1}, {"mtime", 2}, {"error", long_error}}}}}};
  const auto cache = decode_cache(file.dump());
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->find("/x.fm")->error, kept_error_text(long_error));
  EXPECT_EQ(cache->find("/x.fm")->error->size(), 299u + std::string("\u2026").size());
}

TEST(CacheFile, KeyOfAPathWithInvalidBytesUsesReplacementCharacters) {
  EXPECT_EQ(cache_key("/g/ab\xff.fm"), "/g/ab\xEF\xBF\xBD.fm");
  EXPECT_EQ(cache_key("/g/Çà.fm"), "/g/Çà.fm");
}

}  // namespace

namespace {

// Arrays nested `depth` deep, the innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A summary as deep as the readers take in loads and is written back whole; one level more
// makes the whole file damaged.
TEST(CacheFile, SummaryNestedToTheLimitLoadsAndOneDeeperIsDamage) {
  const auto file = [](std::size_t depth) {
    return R"({"files": {"/a.fm": {"size": 1, "mtime": 2, "summary": )" + nested_arrays(depth) +
           "}}}";
  };
  const auto at_limit = decode_cache(file(max_json_depth));
  ASSERT_TRUE(at_limit);
  const FileEntry& entry = at_limit->files.at("/a.fm");
  ASSERT_TRUE(entry.summary);
  EXPECT_EQ(entry.summary->value(), json::parse(nested_arrays(max_json_depth)));
  EXPECT_EQ(decode_cache(encode_cache(*at_limit)), at_limit);
  EXPECT_FALSE(decode_cache(file(max_json_depth + 1)));
}

// A summary too deep to be read back cannot have been taken in; it is written as absent rather
// than making the whole file unreadable.
TEST(CacheFile, ASummaryTooDeepToReadBackIsWrittenAsAbsent) {
  Cache cache;
  cache.entry("/g/deep.fm").summary = json::parse(nested_arrays(max_json_depth + 1));
  cache.entry("/g/plain.fm").summary = json{{"save_id", 1}};
  const auto back = decode_cache(encode_cache(cache));
  ASSERT_TRUE(back);
  cache.files["/g/deep.fm"].summary.reset();
  EXPECT_EQ(*back, cache);
}

// A summary as deep as the service client accepts is written and read back whole.
TEST(CacheFile, DeepSummaryRoundTrips) {
  nlohmann::json deep = 1;
  for (int i = 0; i < 256; ++i)
    deep = nlohmann::json::array({deep});
  Cache cache;
  cache.entry("/g/deep.fm").summary = deep;
  auto back = decode_cache(encode_cache(cache));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, cache);
}

// cache.json as the previous version wrote it (five members an entry) loads unchanged, and what
// this version writes back holds the same members with the same values, so that version reads
// it unchanged too (it skips members it does not know). Its failures count as they did: by their
// text, and from when this run first sees them.
TEST(CacheFile, AFileOfThePreviousVersionLoadsUnchangedAndBack) {
  const auto bytes = platform::read_whole_file(std::filesystem::path(KESTROW_SOURCE_DIR) /
                                               "tests/config/data/cache-0.1.2.json");
  ASSERT_TRUE(bytes);
  const auto cache = decode_cache(*bytes);
  ASSERT_TRUE(cache);
  ASSERT_EQ(cache->files.size(), 3u);
  const std::string games = "/home/sam/Documents/Sports Interactive/Football Manager 2024/games/";
  const FileEntry* lyon = cache->find(games + "Lyon.fm");
  const FileEntry* broken = cache->find(games + "Broken.fm");
  const FileEntry* offline = cache->find(games + "Offline.fm");
  ASSERT_TRUE(lyon && broken && offline);
  EXPECT_EQ(lyon->synced_mtime, 1714000000u);
  EXPECT_EQ(lyon->summary->key()->save_id, 7u);
  for (const FileEntry* entry : {lyon, broken, offline}) {
    EXPECT_EQ(entry->error_since, std::nullopt);
    EXPECT_EQ(entry->error_kind, std::nullopt);
  }
  EXPECT_TRUE(error_is_about_the_file(*broken));
  EXPECT_FALSE(error_is_about_the_file(*offline));
  EXPECT_FALSE(error_is_about_the_file(*lyon));

  json written = json::parse(encode_cache(*cache));
  for (auto& [path, entry] : written["files"].items()) {
    EXPECT_EQ(entry["error_since"], nullptr) << path;
    EXPECT_EQ(entry["error_kind"], nullptr) << path;
    entry.erase("error_since");
    entry.erase("error_kind");
  }
  EXPECT_EQ(written, json::parse(*bytes));
}

// The kind decides whether only a new version of the file can mend a failure; the text decides
// only for entries that an older version wrote without it.
TEST(CacheFile, TheKindOfAFailureDecidesWhetherItWaitsForANewVersion) {
  FileEntry entry;
  EXPECT_FALSE(error_is_about_the_file(entry));
  record_failure(entry, "File: it looks like a file error", ApiErrorKind::Server, 100, false);
  EXPECT_FALSE(error_is_about_the_file(entry));
  record_failure(entry, "Server: HTTP 422 unsupported", ApiErrorKind::UnsupportedSave, 200, true);
  EXPECT_TRUE(error_is_about_the_file(entry));
  // The same version failing again keeps the moment of its first failure.
  EXPECT_EQ(entry.error_since, 100u);
  record_failure(entry, "Network: down", ApiErrorKind::Network, 300, false);
  EXPECT_EQ(entry.error_since, 300u);
  clear_failure(entry);
  EXPECT_EQ(entry, FileEntry{});
  entry.error = "File: gone";  // written by an older version, without its kind
  EXPECT_TRUE(error_is_about_the_file(entry));
}

}  // namespace

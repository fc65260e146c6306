// The program's layers (src/layers.txt) are held: every #include "..." under src/ names a file of
// its own folder or of a lower layer, or a sideways step the table allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/table_case.h"

namespace {

namespace fs = std::filesystem;

// The parsed layer table; breaches reads only this struct. layer_of numbers folders by the folder
// line they sit on, counted from 0; sideways holds allowed pairs in one direction only.
struct LayerTable {
  std::map<std::string, int> layer_of;                     // folder -> its line, lowest first
  std::set<std::pair<std::string, std::string>> sideways;  // (from, to) on one line, allowed
};

// Splits on any run of whitespace, so a blank or all-space line gives no words and is skipped by
// the caller.
std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// The table, or what is wrong with it.
std::variant<LayerTable, std::string> read_layer_table(const std::string& text) {
  // Lines are read top to bottom, so an allow line can only name folders already listed above it.
  // For example "api\nlog\nallow api -> log" gives api 0 and log 1, and is refused because the
  // layers differ.
  LayerTable table;
  std::istringstream in(text);
  int layer = 0;
  for (std::string line; std::getline(in, line);) {
    const auto words = words_of(line);
    // A line is skipped only when its first word starts with '#'; words after a folder name on the
    // same line would be read as folders.
    if (words.empty() || words[0].starts_with("#")) continue;
    if (words[0] == "allow") {
      if (words.size() != 4 || words[2] != "->") return "an allow line reads: allow A -> B";
      const auto from = table.layer_of.find(words[1]);
      const auto to = table.layer_of.find(words[3]);
      if (from == table.layer_of.end() || to == table.layer_of.end() ||
          from->second != to->second) {
        return "allow " + words[1] + " -> " + words[3] + ": not two folders of one layer";
      }
      // The pair keeps its order: with "allow worker -> update", worker may include update but
      // update still may not include worker.
      table.sideways.emplace(words[1], words[3]);
      continue;
    }
    // Every word of the line shares one layer. With kTable: platform 0, log 1, api 2, worker, tray
    // and update 3, app 4.
    for (const auto& folder : words) {
      if (!table.layer_of.emplace(folder, layer).second) return folder + " is listed twice";
    }
    // Only folder lines advance the count, so comment, blank and allow lines take no layer number.
    ++layer;
  }
  return table;
}

// The folder an include names: its first path component, or empty without one.
std::string folder_of(std::string_view path) {
  // "x.h" has no slash and gives an empty folder; "../api/a.h" gives "..". Neither is in the
  // table, so both are reported as naming no folder.
  const auto slash = path.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// One line for each include of `contents` (a file at `path` under src/) that breaks the table:
// the file, the line and the rule.
std::vector<std::string> breaches(const LayerTable& table, const std::string& path,
                                  const std::string& contents) {
  std::vector<std::string> found;
  const std::string own = folder_of(path);
  const auto own_layer = table.layer_of.find(own);
  // A file in an unlisted folder is reported once, and its includes are not checked at all.
  if (own_layer == table.layer_of.end()) {
    found.push_back("src/" + path + ": the folder " + own + " is not in src/layers.txt");
    return found;
  }
  std::istringstream in(contents);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const auto start = line.find_first_not_of(" \t");
    // Only a quoted include matches, after optional leading spaces or tabs. Angle-bracket includes
    // and "# include" are passed over. Line numbers count every line, from 1.
    if (start == std::string::npos || line.compare(start, 10, "#include \"") != 0) continue;
    const auto end = line.find('"', start + 10);
    const std::string included = line.substr(start + 10, end - (start + 10));
    const std::string where =
        "src/" + path + ":" + std::to_string(number) + ": includes \"" + included + "\": ";
    const std::string target = folder_of(included);
    // An include within the file's own folder is always allowed and never looked up in the table.
    if (target == own) continue;
    const auto target_layer = table.layer_of.find(target);
    if (target_layer == table.layer_of.end()) {
      found.push_back(where + "it names no folder of src/layers.txt");
    } else if (target_layer->second > own_layer->second) {
      found.push_back(where + own + " lies below " + target + " and never includes it");
    } else if (target_layer->second == own_layer->second &&
               !table.sideways.contains({own, target})) {
      found.push_back(where + own + " and " + target +
                      " are one layer, and the table allows no include between them");
    }
  }
  return found;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A small table for the cases below: five layers, one of them holding three folders, and one
// allowed sideways step.
const std::string kTable = R"(# comment
platform
log
api
worker tray update
app
allow worker -> update
)";

struct Case {
  const char* name;
  const char* path;
  const char* contents;
  std::vector<std::string> expected;
};
using table_case::PrintTo;

class IncludeRule : public testing::TestWithParam<Case> {};

TEST_P(IncludeRule, AnIncludeUpwardOrSidewaysIsNamedWithItsFileLineAndRule) {
  const auto table = read_layer_table(kTable);
  ASSERT_TRUE(std::holds_alternative<LayerTable>(table)) << std::get<std::string>(table);
  EXPECT_EQ(breaches(std::get<LayerTable>(table), GetParam().path, GetParam().contents),
            GetParam().expected);
}

// Each instance is named after its Case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeRule,
    testing::Values(
        Case{"Downward",
             "api/a.cpp",
             "#include \"api/a.h\"\n#include \"log/log.h\"\n#include <string>\n",
             {}},
        Case{
            "Upward",
            "log/log.h",
            "// x\n#include \"platform/p.h\"\n#include \"app/home.h\"\n",
            {"src/log/log.h:3: includes \"app/home.h\": log lies below app and never includes it"}},
        Case{"SidewaysAllowed", "worker/jobs.h", "#include \"update/check.h\"\n", {}},
        Case{"SidewaysNotAllowed",
             "tray/icon.cpp",
             "  #include \"worker/scan.h\"\n",
             {"src/tray/icon.cpp:1: includes \"worker/scan.h\": tray and worker are one layer, "
              "and the table allows no include between them"}},
        Case{"NoFolder",
             "app/x.cpp",
             "#include \"x.h\"\n#include \"../api/a.h\"\n",
             {"src/app/x.cpp:1: includes \"x.h\": it names no folder of src/layers.txt",
              "src/app/x.cpp:2: includes \"../api/a.h\": it names no folder of src/layers.txt"}},
        Case{"FolderNotInTable",
             "extra/y.cpp",
             "#include \"api/a.h\"\n",
             {"src/extra/y.cpp: the folder extra is not in src/layers.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerTable, ATableThatContradictsItselfIsRefused) {
  // One folder listed twice; an allow between two layers (api 0, log 1); and an allow line with
  // the wrong number of words.
  for (const char* text : {"api\napi\n", "api\nlog\nallow api -> log\n", "api log\nallow api\n"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(read_layer_table(text))) << text;
  }
}

TEST(Layers, EveryIncludeUnderSrcKeepsToTheTable) {
  const fs::path src = fs::path(KESTROW_SOURCE_DIR) / "src";
  const auto table = read_layer_table(read_file(src / "layers.txt"));
  ASSERT_TRUE(std::holds_alternative<LayerTable>(table)) << std::get<std::string>(table);
  std::vector<std::string> found;
  int files = 0;
  // Only regular .h and .cpp files are checked. Paths are made relative to src with '/'
  // separators, so folder_of splits them the same way on every platform.
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    ++files;
    const auto path = entry.path().lexically_relative(src).generic_string();
    const auto more = breaches(std::get<LayerTable>(table), path, read_file(entry.path()));
    found.insert(found.end(), more.begin(), more.end());
  }
  // This keeps the test from passing with nothing checked when the source folder is missing or
  // empty.
  EXPECT_GT(files, 0) << "no source found under " << src;
  // Sorting makes the failure message independent of the directory iteration order.
  std::sort(found.begin(), found.end());
  std::string all;
  for (const auto& breach : found)
    all += breach + "\n";
  EXPECT_TRUE(found.empty()) << all;
}

}  // namespace

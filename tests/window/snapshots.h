#pragma once
// What the running program draws, read through its snapshot hook: the items of one frame (text,
// rectangle, enabled) and its picture.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/eventually.h"
#include "window/x_input.h"

namespace window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Safety nets only: every wait ends as soon as what it waits for is on screen. The scan lets a
// save settle for 15 seconds of the program's own clock before it is summarized.
constexpr auto kStepLimit = 120s;

struct Item {
  std::string text;
  float min_x, min_y, max_x, max_y;
  bool enabled;
  bool checked = false;  // checkboxes
  bool focused = false;  // has the keyboard focus, its ring drawn
  bool cut = false;      // labels: shorter than their text, ending in an ellipsis
  float centre_x() const { return (min_x + max_x) / 2; }
  float centre_y() const { return (min_y + max_y) / 2; }
};

// Snapshots of what the running program draws: the items of one frame and its picture.
class Snapshots {
 public:
  explicit Snapshots(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

  const fs::path& dir() const { return dir_; }
  fs::path picture() const { return dir_ / "shot.png"; }

  // Asks for one snapshot and reads its items; empty when none came within the limit.
  std::vector<Item> take(std::chrono::milliseconds limit = 20s) {
    fs::remove(dir_ / "probe.json");
    fs::remove(picture());
    std::ofstream(dir_ / "request").put('\n');
    if (!wait_for_file(picture(), limit)) return {};
    std::ifstream in(dir_ / "probe.json");
    const json items = json::parse(in, nullptr, false);
    std::vector<Item> result;
    if (!items.is_array()) return result;
    for (const json& item : items) {
      result.push_back(Item{item["text"], item["min"][0], item["min"][1], item["max"][0],
                            item["max"][1], item["enabled"], item.value("checked", false),
                            item.value("focused", false), item.value("cut", false)});
    }
    return result;
  }

  // Takes snapshots until one satisfies `done`; that one, or empty when the limit ran out.
  std::vector<Item> until(const std::function<bool(const std::vector<Item>&)>& done,
                          std::chrono::milliseconds limit = kStepLimit) {
    std::vector<Item> shown;
    eventually(
        [&] {
          std::vector<Item> items = take();
          if (!items.empty()) last_ = items;
          if (items.empty() || !done(items)) return false;
          // The first frames of a screen may still be settling (panels size themselves): what is
          // clicked is where the next frame, too, has drawn it.
          std::vector<Item> again = take();
          if (again.empty() || !done(again)) return false;
          shown = std::move(again);
          return true;
        },
        limit);
    return shown;
  }

  // The texts of the last snapshot taken, for a failure message.
  std::string last_texts() const {
    std::string texts;
    for (const Item& item : last_)
      texts += "[" + item.text + "] ";
    return texts;
  }

 private:
  fs::path dir_;
  std::vector<Item> last_;
};

inline const Item* find(const std::vector<Item>& items, const std::string& text) {
  for (const Item& item : items) {
    if (item.text == text) return &item;
  }
  return nullptr;
}

inline int count(const std::vector<Item>& items, const std::string& text) {
  int n = 0;
  for (const Item& item : items)
    n += item.text == text;
  return n;
}

using Condition = std::function<bool(const std::vector<Item>&)>;

// Clicks the item with this text until the screen shows `done`; the snapshot that shows it, or
// empty. Other programs' windows come and go on the shared display and may take the focus for a
// moment, so a click that did not arrive is given again (a click that arrived changes the screen,
// and `done` then holds).
inline std::vector<Item> click_until(XInput& input, Snapshots& snapshots, const std::string& text,
                                     const Condition& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::vector<Item> before = snapshots.take();
    if (!before.empty() && done(before)) return before;
    const Item* item = find(before, text);
    if (item == nullptr) break;  // the click arrived: the screen has moved on
    input.click(item->centre_x(), item->centre_y());
    std::vector<Item> after = snapshots.until(done, 15s);
    if (!after.empty()) return after;
  }
  return snapshots.until(done);
}

}  // namespace window_test

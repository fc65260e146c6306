// The Windows program under Wine at 100 % and at 150 % display scaling (the prefix's LogPixels at
// 96 and at 144): its window, a career's row and a body text are 1.5 times as large at 150 %. And
// at the system's text size of 150 % ("Make text bigger"): the text and its rows and columns grow,
// the window grows across, and no label is cut short.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "windows/program/stand_in_user.h"
#include "windows/program/windows_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A safety net only: the wait ends as soon as the row is drawn.
constexpr auto kStepLimit = 180s;
const std::string kToken = "kestrow-windows-scale-token";

// The scale every program started from now on finds, as the display settings store it; 0
// removes the value (the system's default, 96).
void set_log_pixels(DWORD dpi) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (dpi == 0) {
    RegDeleteValueW(key, L"LogPixels");
  } else {
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  RegCloseKey(key);
}

struct Measures {
  int window_width = 0, window_height = 0;
  float row_height = 0;          // the fill behind a career's row
  float body_line_height = 0;    // the save's name in its row, a body text
  std::vector<std::string> cut;  // labels cut short with an ellipsis
};

// The text size every program started from now on finds, in percent, as the settings page
// stores it; 0 removes the value (100 %).
void set_text_scale(DWORD percent) {
  constexpr const wchar_t* kKey = L"Software\\Microsoft\\Accessibility";
  if (percent == 0) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"TextScaleFactor");
  } else {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"TextScaleFactor", REG_DWORD, &percent,
                              sizeof percent),
              ERROR_SUCCESS);
  }
}

// The width and height in a PNG file's header.
std::pair<int, int> png_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto at = [&](int i) {
    return (header[i] << 24) | (header[i + 1] << 16) | (header[i + 2] << 8) | header[i + 3];
  };
  return {at(16), at(20)};
}

// Takes snapshots until one shows the row of the save named `name`.
Measures measure(const fs::path& snapshots, const std::string& name) {
  Measures measures;
  WindowsProgram running(stand_in_program(), {});
  EXPECT_TRUE(running.started());
  eventually(
      [&] {
        const auto items = drawn_items(snapshots, 20s);
        if (!items) return false;
        const auto height_of = [&](const std::string& text) {
          for (const auto& item : *items) {
            if (item.value("text", "") == text) {
              return item["max"][1].get<float>() - item["min"][1].get<float>();
            }
          }
          return 0.f;
        };
        measures.row_height = height_of("row");
        measures.body_line_height = height_of(name);
        if (measures.row_height <= 0 || measures.body_line_height <= 0) return false;
        std::tie(measures.window_width, measures.window_height) = png_size(snapshots / "shot.png");
        measures.cut.clear();
        for (const auto& item : *items) {
          if (item.value("cut", false)) measures.cut.push_back(item.value("text", ""));
        }
        return true;
      },
      kStepLimit);
  running.terminate();
  return measures;
}

TEST(WindowsProgram, At150PercentTheWindowARowAndBodyTextAreOneAndAHalfTimesAsLarge) {
  StandInUser user(kToken);
  ASSERT_TRUE(user.ready());
  const fs::path games = user.games_root() / L"Football Manager 26" / L"games";
  ASSERT_EQ(saves_from_an_hour_ago(games, 1, 1).size(), 1u);
  std::string name;
  for (const auto& entry : fs::directory_iterator(games))
    name = entry.path().stem().string();  // rows show it without ".fm"
  save_config(false);

  set_log_pixels(96);
  const Measures normal = measure(user.snapshots(), name);
  set_log_pixels(144);
  const Measures scaled = measure(user.snapshots(), name);
  set_log_pixels(0);

  EXPECT_EQ(normal.window_width, 980);
  EXPECT_EQ(normal.window_height, 640);
  EXPECT_FLOAT_EQ(normal.row_height, 32);
  EXPECT_FLOAT_EQ(normal.body_line_height, 14);
  EXPECT_EQ(scaled.window_width, 1470);
  EXPECT_EQ(scaled.window_height, 960);
  EXPECT_FLOAT_EQ(scaled.row_height, 48);
  EXPECT_FLOAT_EQ(scaled.body_line_height, 21);
}

TEST(WindowsProgram, AtTheSystemsTextSizeOf150PercentTextRowsAndTheWindowGrowAndNothingIsCut) {
  StandInUser user(kToken);
  ASSERT_TRUE(user.ready());
  const fs::path games = user.games_root() / L"Football Manager 26" / L"games";
  ASSERT_EQ(saves_from_an_hour_ago(games, 1, 1).size(), 1u);
  std::string name;
  for (const auto& entry : fs::directory_iterator(games))
    name = entry.path().stem().string();
  save_config(false);

  set_log_pixels(96);
  set_text_scale(150);
  const Measures larger = measure(user.snapshots(), name);
  set_text_scale(0);
  set_log_pixels(0);

  EXPECT_EQ(larger.window_width, 1470);
  EXPECT_EQ(larger.window_height, 640);
  EXPECT_FLOAT_EQ(larger.row_height, 48);
  EXPECT_NEAR(larger.body_line_height, 21, 1);
  EXPECT_TRUE(larger.cut.empty()) << larger.cut.front();
}

}  // namespace

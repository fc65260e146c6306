// The Windows program under Wine at 100 % and at 150 % display scaling (the prefix's LogPixels at
// 96 and at 144): its window, a career's row and a body text are 1.5 times as large at 150 %.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/token_store.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "devserver/save_format.h"
#include "devserver/service.h"
#include "platform/folders.h"
#include "support/temp_dir.h"
#include "windows/program/windows_program.h"
#include "windows/roaming_folder.h"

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
  float row_height = 0;        // the fill behind a career's row
  float body_line_height = 0;  // the save's name in its row, a body text
};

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
Measures measure(const fs::path& program, const fs::path& dir, const std::string& name) {
  Measures measures;
  WindowsProgram running(program, {});
  EXPECT_TRUE(running.started());
  const auto end = std::chrono::steady_clock::now() + kStepLimit;
  while (std::chrono::steady_clock::now() < end) {
    fs::remove(dir / "probe.json");
    fs::remove(dir / "shot.png");
    std::ofstream(dir / "request").put('\n');
    const auto shot_end = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(dir / "shot.png") && std::chrono::steady_clock::now() < shot_end)
      std::this_thread::sleep_for(100ms);
    if (!fs::exists(dir / "shot.png")) continue;
    std::ifstream in(dir / "probe.json");
    const nlohmann::json items = nlohmann::json::parse(in, nullptr, false);
    if (!items.is_array()) continue;
    const auto height_of = [&](const std::string& text) {
      for (const auto& item : items) {
        if (item.value("text", "") == text) {
          return item["max"][1].get<float>() - item["min"][1].get<float>();
        }
      }
      return 0.f;
    };
    measures.row_height = height_of("row");
    measures.body_line_height = height_of(name);
    if (measures.row_height > 0 && measures.body_line_height > 0) {
      std::tie(measures.window_width, measures.window_height) = png_size(dir / "shot.png");
      break;
    }
  }
  running.terminate();
  return measures;
}

TEST(WindowsProgram, At150PercentTheWindowARowAndBodyTextAreOneAndAHalfTimesAsLarge) {
  SetAside data(data_dir());
  const auto documents = platform::documents_folder();
  ASSERT_TRUE(documents);
  SetAside games_root(*documents / L"Sports Interactive");
  TempDir work;

  const fs::path games = games_root.path() / L"Football Manager 26" / L"games";
  devserver::SampleOptions saves;
  saves.folder = games;
  saves.careers = 1;
  saves.copies = 0;
  saves.size_mb = 1;
  saves.now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()) -
              3600;
  const auto made = devserver::make_sample_saves(saves);
  ASSERT_EQ(made.size(), 1u);
  std::string name;
  for (const auto& entry : fs::directory_iterator(games))
    name = entry.path().stem().string();  // rows show it without ".fm"

  const platform::CredentialName own = stand_in_credential();
  ASSERT_EQ(platform::write_credential(own, kToken), std::nullopt);
  Config config = default_config();
  config.consent_shown = true;
  config.auto_sync = false;
  Config::save(config);

  devserver::Options options;
  options.port = KESTROW_DEVSERVER_TEST_PORT;
  options.accounts = {{"ana", kToken}};
  options.log = work / "requests.log";
  devserver::RunningService service(options);
  ASSERT_EQ(service.port(), KESTROW_DEVSERVER_TEST_PORT);

  const fs::path snapshots = work / "snapshots";
  fs::create_directories(snapshots);
  ScopedEnv snapshot_dir("KESTROW_SNAPSHOT_DIR", snapshots.string().c_str());
  const fs::path program = beside_this_program(L"kestrow-against-devserver.exe");

  set_log_pixels(96);
  const Measures normal = measure(program, snapshots, name);
  set_log_pixels(144);
  const Measures scaled = measure(program, snapshots, name);
  set_log_pixels(0);
  platform::delete_credential(own);

  EXPECT_EQ(normal.window_width, 980);
  EXPECT_EQ(normal.window_height, 640);
  EXPECT_FLOAT_EQ(normal.row_height, 32);
  EXPECT_FLOAT_EQ(normal.body_line_height, 14);
  EXPECT_EQ(scaled.window_width, 1470);
  EXPECT_EQ(scaled.window_height, 960);
  EXPECT_FLOAT_EQ(scaled.row_height, 48);
  EXPECT_FLOAT_EQ(scaled.body_line_height, 21);
}

}  // namespace

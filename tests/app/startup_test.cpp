// Start-up in a toolkit context without a renderer: settings, autostart, token and textures.

#include <gtest/gtest.h>

#include <fstream>

#include "api/token_store.h"
#include "app/images.h"
#include "app/startup.h"
#include "app/ui_harness.h"
#include "platform/linux/autostart_entry.h"
#include "support/eventually.h"
#include "support/fake_tray.h"
#include "support/recording_ui.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/versions.h"
#include "tray/start_with_os.h"

namespace {

// No credential store: a token that another test stored in the session's keyring would make the
// sync job fetch the account from the real service.
constexpr const char* kNoBus = "unix:path=/nonexistent/kestrow-test-bus";

TEST(Startup, LoadsTheSettingsRewritesTheAutostartEntryAndMakesTheTextures) {
  TempHome home;
  ScopedEnv no_store("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  write_file(home.config_home() / "Kestrow" / "config.json",
             "{\n  \"start_with_windows\": true,\n  \"close_to_tray\": false\n}");
  const auto entry = platform::autostart_entry_path();
  ASSERT_TRUE(entry);
  // The program has moved since the entry was written.
  write_file(*entry, platform::autostart_entry("/old/place/kestrow"));

  UiHarness h;
  std::vector<Image> made;
  const TextureMaker maker = [&](const Image& image) {
    made.push_back(image);
    return Texture{reinterpret_cast<ImTextureID>(made.size()), image.width, image.height,
                   image.name};
  };
  App app = start_app(h.session(), std::make_shared<RecordingUi>(), maker);

  {
    auto state = app.state->lock();
    EXPECT_TRUE(state->config.start_with_windows);
    EXPECT_FALSE(state->config.close_to_tray);
    EXPECT_FALSE(state->account);
    EXPECT_FALSE(state->token);
  }
  // The entry is written on the errands' thread, not before the first frame.
  app.errands.wait_until_idle();
  EXPECT_EQ(read_file(*entry),
            platform::autostart_entry(std::filesystem::canonical("/proc/self/exe").string()));
  EXPECT_FALSE(app.tray);

  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(app.logo.width, 64);
  EXPECT_EQ(app.logo.height, 64);
  EXPECT_EQ(app.wordmark.width, 141);
  EXPECT_EQ(app.wordmark.height, 48);
  // The textures receive premultiplied colour: no channel above its pixel's alpha.
  int translucent = 0;
  for (const Image& image : made) {
    ASSERT_TRUE(image.valid()) << image.name;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      const auto alpha = image.rgba[i + 3];
      if (alpha < 255) ++translucent;
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(image.rgba[i + c], alpha) << image.name << " " << i;
    }
  }
  EXPECT_GT(translucent, 0);
}

TEST(Startup, WithTheSettingOffTheAutostartEntryIsLeftAlone) {
  TempHome home;
  ScopedEnv no_store("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  const auto entry = platform::autostart_entry_path();
  ASSERT_TRUE(entry);
  UiHarness h;
  App app = start_app(h.session(), std::make_shared<RecordingUi>(), [](const Image& image) {
    return Texture{nullptr, image.width, image.height, image.name};
  });
  app.errands.wait_until_idle();
  EXPECT_FALSE(std::filesystem::exists(*entry));
}

TEST(Images, TheWordmarkSizeIsReadFromItsText) {
  struct Case {
    const char* text;
    int width, height;
  };
  const Case cases[] = {{"141 48", 141, 48}, {"  141\n48\n", 141, 48}, {"141", 141, 0},
                        {"", 0, 0},          {"x 48", 0, 48},          {"141 4x8", 141, 0},
                        {"-1 48", 0, 48},    {"141 48 7", 141, 48}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_image_size(c.text), std::make_pair(c.width, c.height)) << c.text;
  }
  const Image logo = logo_image();
  const Image wordmark = wordmark_image();
  EXPECT_EQ(logo.rgba.size(), 16384u);
  EXPECT_EQ(wordmark.rgba.size(), 27072u);
  EXPECT_TRUE(logo.valid());
  EXPECT_TRUE(wordmark.valid());
}

TEST(Startup, TheTrayGetsTheLogoAndAWindowSlotFilledAtOnceThatItsClicksReveal) {
  TempHome home;
  ScopedEnv no_store("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  UiHarness h;
  RecordingWindow window;
  std::optional<TrayHost> given;
  HostServices host;
  host.find_main_window = [&]() -> MainWindow* { return &window; };
  host.make_tray = [&](TrayHost tray) -> std::unique_ptr<TrayIcon> {
    given = std::move(tray);
    return std::make_unique<FakeTray>(/*in_tray=*/false);
  };
  auto ui = std::make_shared<RecordingUi>();
  // No background jobs: their repaint requests would mix with the one a click makes.
  const JobStarter no_jobs = [](App&, JobQueues) {};
  App app = start_app(
      h.session(), ui,
      [](const Image& image) {
        return Texture{nullptr, image.width, image.height, image.name};
      },
      host, no_jobs);

  ASSERT_TRUE(app.tray);
  ASSERT_TRUE(given);
  EXPECT_EQ(app.window->window, &window);
  EXPECT_EQ(given->window, app.window);
  const Image logo = logo_image();
  EXPECT_EQ(given->icon_width, 64);
  EXPECT_EQ(given->icon_height, 64);
  EXPECT_EQ(given->icon_rgba, logo.rgba);  // as stored, not premultiplied

  const int before = ui->repaints();
  handle_tray_event(platform::status_icon_event::Activated{}, *given);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "restore", "focus"}));
  EXPECT_EQ(ui->repaints(), before + 1);
}

}  // namespace

namespace {

// What start-up asks of the sync job, seen through a job starter that starts no thread.
std::vector<Job> jobs_sent_at_start() {
  UiHarness h;
  Receiver<Job> sync_end;
  const JobStarter keep_queue = [&](App&, JobQueues queues) {
    sync_end = std::move(queues.sync_job_takes);
  };
  App app = start_app(
      h.session(), std::make_shared<RecordingUi>(),
      [](const Image& image) {
        return Texture{nullptr, image.width, image.height, image.name};
      },
      HostServices{}, keep_queue);
  std::vector<Job> sent;
  while (auto job = sync_end.try_receive())
    sent.push_back(std::move(*job));
  return sent;
}

// With the wait before the first check drawn at the bottom of its range (0 to 60 s), it checks at
// once.
TEST(Startup, TheUpdateCheckStartsWithTheOtherJobsAndChecksWithinAMinute) {
  TempHome home;
  ScopedEnv no_store("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  TestServer server;
  const std::string newer = next_major_version();
  server.on("GET", "/api/v1/app/latest", [newer](const RecordedRequest&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"version", newer}, {"page", "https://example.test/9"}}.dump(),
                    "application/json");
  });
  App app;
  AppState initial;
  initial.config = default_config();
  initial.config.base_url = server.url();
  app.state = std::make_shared<SharedState>(std::move(initial));
  app.ui = std::make_shared<RecordingUi>();
  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake, wake_in] = make_queue<WakeUp>();
  app.jobs = jobs;
  app.wake_scan = wake;
  start_background_jobs_drawing(app, JobQueues{std::move(jobs_in), jobs, std::move(wake_in)},
                                [](double low, double) { return low; });
  // Real time here is a safety net only: the first check does not wait for anything.
  EXPECT_TRUE(
      eventually([&] { return app.state->lock()->update.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(app.state->lock()->update,
            (UpdateInfo{newer, "https://example.test/9", std::nullopt, update_stage::Idle{}}));
  app.background.stop();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Startup, WithoutAStoredTokenOnlyConfiguresTheSyncJob) {
  TempHome home;
  ScopedEnv no_store("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  const auto sent = jobs_sent_at_start();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Job(job::Configure{default_config().base_url, std::nullopt}));
}

TEST(KeyringStartup, WithAStoredTokenConfiguresThenRefreshesTheAccount) {
  TempHome home;
  ASSERT_EQ(store_token("tok-start"), std::nullopt);
  const auto sent = jobs_sent_at_start();
  delete_token();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Job(job::Configure{default_config().base_url, "tok-start"}));
  EXPECT_EQ(sent[1], Job(job::RefreshAccount{}));
}

}  // namespace

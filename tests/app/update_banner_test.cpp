// The update banner in real frames: what each stage shows, and its actions.

#include <gtest/gtest.h>

#include <thread>

#include "app/ui_harness.h"
#include "platform/digest.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

// The page every offer points to; the page-only paths must open exactly this address.
constexpr const char* kPage = "https://example.test/releases/0.2.0";
constexpr const char* kTitle = "Kestrow 0.2.0 is available";

// Collects the texts drawn in the "update" window, in drawing order, so a stage's whole banner is
// compared in one expectation.
std::vector<std::string> texts_in(const Probe& probe, std::string_view window) {
  std::vector<std::string> texts;
  for (const DrawnItem& item : probe.in_window(window))
    texts.push_back(item.text);
  return texts;
}

// Builds version 0.2.0's offer with the given installer (or none) and stage.
UpdateInfo offer(std::optional<UpdateDownload> download, UpdateStage stage) {
  return UpdateInfo{"0.2.0", kPage, std::move(download), std::move(stage)};
}

// The digest has 64 characters, the length of a SHA-256 hex digest; no test here downloads from
// this address.
const UpdateDownload kInstaller{"https://example.test/Kestrow-Setup-0.2.0.exe",
                                std::string(64, 'a')};

// Centres of the banner's items lie on one line.
void expect_one_row(const Probe& probe) {
  // Tooltips are skipped below because they float over the banner rather than sitting in its row.
  const auto items = probe.in_window("update");
  ASSERT_FALSE(items.empty());
  // Every later item's vertical centre must lie within 1 point of this one.
  const float centre = (items[0].min.y + items[0].max.y) / 2;
  // For example, items spanning x 10 to 100 and then 108 to 150 pass, while a second item starting
  // at 90 fails.
  float right = items[0].min.x;
  for (const DrawnItem& item : items) {
    if (item.kind == ItemKind::Tooltip) continue;
    EXPECT_NEAR((item.min.y + item.max.y) / 2, centre, 1.0) << item.text;
    EXPECT_GE(item.min.x, right) << item.text;  // left to right, not overlapping
    right = item.max.x;
  }
}

// Each case starts from a fresh home and harness, so no stage or opened address carries over
// between cases.
TEST(UpdateBanner, EachStageShowsItsTextsAndAction) {
  const struct {
    const char* name;
    UpdateInfo update;
    std::vector<std::string> texts;
  } cases[] = {
      {"idle, installer", offer(kInstaller, update_stage::Idle{}), {kTitle, "Update now"}},
      {"idle, page only", offer(std::nullopt, update_stage::Idle{}), {kTitle, "Download"}},
      {"downloading",
       offer(kInstaller, update_stage::Downloading{}),
       {kTitle, "", "Downloading\u2026"}},
      {"handed over, installer",
       offer(kInstaller, update_stage::HandedOver{}),
       {kTitle, "Follow the installer to finish.", "Try again"}},
      {"handed over, page only",
       offer(std::nullopt, update_stage::HandedOver{}),
       {kTitle, "Opened the download page.", "Try again"}},
      {"failed",
       offer(kInstaller, update_stage::Failed{"Couldn't start the installer."}),
       {kTitle, "Couldn't start the installer."}},
  };
  // In the downloading case the empty text is the spinner's item, which ItsTextsHaveTheirLooks
  // finds by kind.
  for (const auto& c : cases) {
    TempHome home;
    UiHarness h;
    h.locked_state().update = c.update;
    h.settle();
    EXPECT_EQ(texts_in(h.probe(), "update"), c.texts) << c.name;
    expect_one_row(h.probe());
  }
}

TEST(UpdateBanner, ItsTextsHaveTheirLooks) {
  TempHome home;
  UiHarness h;
  h.locked_state().update = offer(kInstaller, update_stage::Idle{});
  h.settle();
  EXPECT_EQ(h.probe().find(kTitle)->colour, colours().strong_text);
  const DrawnItem* button = h.probe().find("Update now", ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->colour, colours().on_accent);  // an accent button
  // Kept so the later "Try again" button can be checked as shorter than this one.
  const float button_height = button->max.y - button->min.y;

  // Each change of stage is followed by settle, which lets the banner lay itself out again before
  // it is read.
  h.locked_state().update->stage = update_stage::Downloading{};
  h.settle();
  EXPECT_NE(h.probe().find("", ItemKind::Spinner), nullptr);
  EXPECT_EQ(h.probe().find("Downloading\u2026")->colour, colours().weak_text);

  h.locked_state().update->stage = update_stage::HandedOver{};
  h.settle();
  EXPECT_EQ(h.probe().find("Follow the installer to finish.")->colour, colours().weak_text);
  const DrawnItem* again = h.probe().find("Try again", ItemKind::Button);
  ASSERT_NE(again, nullptr);
  EXPECT_LT(again->max.y - again->min.y, button_height);  // small text

  const std::string mismatch = "The download didn't match. Get it from the website instead.";
  h.locked_state().update->stage = update_stage::Failed{mismatch};
  h.settle();
  const DrawnItem* failure = h.probe().find(mismatch);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->colour, colours().warn_amber);
  EXPECT_EQ(failure->kind, ItemKind::Label);
}

TEST(UpdateBanner, WithoutAnInstallerDownloadOpensThePageAndTryAgainOpensItAgain) {
  TempHome home;
  UiHarness h;
  h.locked_state().update = offer(std::nullopt, update_stage::Idle{});
  h.settle();
  ASSERT_TRUE(h.click("Download"));
  // RecordingUi keeps every address opened; exactly one means the click opened the page once.
  EXPECT_EQ(h.ui().opened_urls(), std::vector<std::string>{kPage});
  // The click's frames changed the stage; settling first makes the probe show the new banner.
  h.settle();
  EXPECT_EQ(texts_in(h.probe(), "update"),
            (std::vector<std::string>{kTitle, "Opened the download page.", "Try again"}));
  ASSERT_TRUE(h.click("Try again"));
  EXPECT_EQ(h.ui().opened_urls(), (std::vector<std::string>{kPage, kPage}));
  // After opening the page again the stage stays HandedOver.
  EXPECT_EQ(h.locked_state().update->stage, UpdateStage(update_stage::HandedOver{}));
}

// A service holding its installer until the test lets it go, so the banner can be read while the
// download runs.
struct HeldInstaller {
  // Listens on loopback; each request for the installer is recorded.
  TestServer server;
  Gate gate;
  std::string bytes = "installer bytes";
  HeldInstaller() {
    server.on("GET", "/downloads/Kestrow-Setup-0.2.0.exe",
              [this](const RecordedRequest&, httplib::Response& res) {
                // The handler blocks here, so the banner stays in its downloading stage until the
                // test opens the gate (or 60 seconds pass).
                gate.wait(std::chrono::seconds(60));
                res.set_content(bytes, "application/octet-stream");
              });
  }
  UpdateDownload download() const {
    // The digest is taken over the bytes served, so the download matches what the offer expects.
    return {server.url() + "/downloads/Kestrow-Setup-0.2.0.exe", platform::sha256_hex(bytes)};
  }
  // Opening the gate in the destructor lets a held request finish even when an assertion ends the
  // test early.
  ~HeldInstaller() { gate.open(); }
  int downloads() const { return static_cast<int>(server.requests().size()); }
};

TEST(UpdateBanner, UpdateNowDownloadsWithASpinnerAndEndsWithTheOutcome) {
  TempHome home;
  TempDir temp;
  // Points temporary files into a directory of the test's own, checked empty at the end.
  ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  HeldInstaller service;
  UiHarness h;
  h.locked_state().config.base_url = service.server.url();
  h.locked_state().update = offer(service.download(), update_stage::Idle{});
  h.settle();
  ASSERT_TRUE(h.click("Update now"));
  // One recorded request means the download has reached the held handler.
  ASSERT_TRUE(eventually([&] { return service.downloads() == 1; }, kSafetyLimit));
  h.settle();
  EXPECT_EQ(texts_in(h.probe(), "update"),
            (std::vector<std::string>{kTitle, "", "Downloading\u2026"}));

  service.gate.open();
  // Waits for the stage to leave Downloading once the gate has released the bytes.
  ASSERT_TRUE(eventually(
      [&] {
        auto state = h.app().state->lock();
        return !std::holds_alternative<update_stage::Downloading>(state->update->stage);
      },
      kSafetyLimit));
  h.settle();
  // This system gives no verdict on the installer's signature, so it is never started here.
  const std::string unsigned_text =
      "The installer isn't properly signed. Get it from the website instead.";
  EXPECT_EQ(texts_in(h.probe(), "update"), (std::vector<std::string>{kTitle, unsigned_text}));
  EXPECT_EQ(h.probe().find(unsigned_text)->colour, colours().warn_amber);
  EXPECT_EQ(h.ui().opened_urls(), std::vector<std::string>{kPage});
  // Nothing from the download is left behind in the temporary directory.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(UpdateBanner, TryAgainAfterTheInstallerWasHandedOverDownloadsAgain) {
  TempHome home;
  TempDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  HeldInstaller service;
  UiHarness h;
  h.locked_state().config.base_url = service.server.url();
  h.locked_state().update = offer(service.download(), update_stage::HandedOver{});
  h.settle();
  ASSERT_TRUE(h.click("Try again"));
  // The click alone moves the stage to Downloading, before the service has answered.
  EXPECT_EQ(h.locked_state().update->stage, UpdateStage(update_stage::Downloading{}));
  ASSERT_TRUE(eventually([&] { return service.downloads() == 1; }, kSafetyLimit));
  h.settle();
  EXPECT_EQ(texts_in(h.probe(), "update"), (std::vector<std::string>{kTitle, "", "Downloading…"}));
  service.gate.open();
  // With the gate open the download ends; the only address opened is the release page.
  ASSERT_TRUE(eventually([&] { return h.ui().opened_urls().size() == 1; }, kSafetyLimit));
  EXPECT_EQ(h.ui().opened_urls(), std::vector<std::string>{kPage});
}

TEST(UpdateBanner, AFailureOffersNoButton) {
  TempHome home;
  UiHarness h;
  h.locked_state().update =
      offer(kInstaller, update_stage::Failed{"Couldn't start the installer."});
  h.settle();
  // A failure is text only; a button here would offer an action that has no outcome.
  for (const DrawnItem& item : h.probe().in_window("update"))
    EXPECT_NE(item.kind, ItemKind::Button) << item.text;
}

}  // namespace

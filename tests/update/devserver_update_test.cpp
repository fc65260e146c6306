// The update check and the installer download against the stand-in service: what it announces is
// what the program records, and the installer it serves passes the program's checks.

#include <gtest/gtest.h>

#include "devserver/service.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/versions.h"
#include "update/start_update.h"
#include "update/update_check.h"

namespace {

namespace fs = std::filesystem;

// The service announces a version one patch past the program's own and serves an installer named
// for it from data/installers. The check should then record an offer with that version, the
// service's download page and a download entry, and the job should save the 300,000 bytes
// unchanged and start them once.
TEST(DevServerUpdate, AnAnnouncedInstallerIsRecordedDownloadedAndStarted) {
  TempDir dir;
  const std::string newer = next_patch_version();
  const std::string bytes(300'000, 'k');
  write_file(dir / "data" / "installers" / ("Kestrow-Setup-" + newer + ".exe"), bytes);
  devserver::Options options;
  options.data = dir / "data";
  options.log = dir / "log.txt";
  options.latest_version = newer;
  devserver::RunningService service(options);
  ASSERT_NE(service.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port());

  auto state = std::make_shared<SharedState>(AppState{});
  auto ui = std::make_shared<RecordingUi>();
  UpdateCheckJob check;
  check.base_url = base;
  check.state = state;
  check.ui = ui;
  check.offer_installer = true;  // as where the system judges installer signatures
  check_for_update(check);

  std::optional<InstallerJob> job;
  {
    auto locked = state->lock();
    ASSERT_TRUE(locked->update);
    EXPECT_EQ(locked->update->version, newer);
    EXPECT_EQ(locked->update->page, base + "/download");
    ASSERT_TRUE(locked->update->download);
    // start_update is called under the state lock and only hands the job to the callback; the job
    // itself runs further down, after the lock is released.
    start_update(*locked, base, state, ui, [&](InstallerJob j) { job = std::move(j); });
  }
  ASSERT_TRUE(job);
  TempDir temp;
  std::vector<fs::path> started;
  job->steps.folder = temp.path();
  // The signature verdict and the start are the test's own, so nothing is executed, and the job
  // writes only into a temporary folder.
  job->steps.signature_trusted = [](const platform::HeldInstaller&) { return true; };
  job->steps.start = [&](const fs::path& path) {
    started.push_back(path);
    return true;
  };
  run_installer_job(*job);
  EXPECT_EQ(state->lock()->update->stage, UpdateStage(update_stage::HandedOver{}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].filename(), "Kestrow-Setup-" + newer + ".exe");
  // The installer sits two levels below the given folder because the job makes a download folder
  // of its own inside it.
  EXPECT_EQ(started[0].parent_path().parent_path(), temp.path());
  EXPECT_EQ(read_file(started[0]), bytes);
}

TEST(DevServerUpdate, TheProgramsOwnVersionIsNoUpdate) {
  TempDir dir;
  devserver::Options options;
  options.log = dir / "log.txt";  // announces the program's own version by default
  devserver::RunningService service(options);
  auto state = std::make_shared<SharedState>(AppState{});
  auto ui = std::make_shared<RecordingUi>();
  UpdateCheckJob check;
  check.base_url = "http://127.0.0.1:" + std::to_string(service.port());
  check.state = state;
  check.ui = ui;
  check_for_update(check);
  // An announced version that is not newer than the program's leaves update unset.
  EXPECT_EQ(state->lock()->update, std::nullopt);
  EXPECT_EQ(ui->repaints(), 1);  // a reply came, and it offered nothing
}

}  // namespace

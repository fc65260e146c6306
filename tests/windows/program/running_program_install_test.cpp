// Installing over and uninstalling a Kestrow that is running, as players do with the program
// sitting in the tray: the installer asks it to quit and waits until it has, never killing it;
// a silent update leaves the new version running; a program that does not end stops the
// installer with a reason.

#include <gtest/gtest.h>

#include <windows.h>

#include "config/data_dir.h"
#include "platform/quit_request.h"
#include "platform/single_instance.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "windows/program/windows_program.h"
#include "windows/roaming_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path installer() {
  return beside_this_program(L"Kestrow-Setup-" KESTROW_VERSION_W L".exe");
}

fs::path next_installer() {
  return beside_this_program(L"next") / L"Kestrow-Setup-" KESTROW_NEXT_VERSION_W L".exe";
}

// A per-user install in a folder of the test's own, removed again at the end.
class InstalledKestrow {
 public:
  InstalledKestrow() : folder_(target_ / L"Kestrow") {}
  ~InstalledKestrow() {
    // Whatever still runs from the folder is asked to end first, as the uninstaller asks.
    platform::ask_running_program_to_quit();
    eventually([] { return !main_window_exists(); }, kSafetyLimit);
    if (fs::exists(folder_ / L"Uninstall.exe")) run_to_end(folder_ / L"Uninstall.exe", {L"/S"});
    eventually([&] { return !fs::exists(folder_); }, kSafetyLimit);
  }
  InstalledKestrow(const InstalledKestrow&) = delete;
  InstalledKestrow& operator=(const InstalledKestrow&) = delete;

  std::optional<unsigned long> install(const fs::path& setup) {
    return run_to_end(setup, {L"/S", L"/D=" + folder_.native()});
  }
  const fs::path& folder() const { return folder_; }
  fs::path program() const { return folder_ / L"kestrow.exe"; }

 private:
  SetAside data_{data_dir()};
  TempDir target_;
  fs::path folder_;
};

TEST(InstallingWhileItRuns, AnUpdateEndsTheRunningVersionAndLeavesTheNewOneRunning) {
  InstalledKestrow kestrow;
  ASSERT_EQ(kestrow.install(installer()), 0u);
  ASSERT_EQ(file_version(kestrow.program()), KESTROW_VERSION_W);
  // What an earlier update that could not remove it left behind.
  const fs::path old = kestrow.folder() / L"kestrow.exe.old";
  write_file(old, "the version before");

  WindowsProgram running(kestrow.program(), {L"--minimized"});
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(eventually([] { return main_window_exists(); }, kSafetyLimit));
  EXPECT_TRUE(eventually([&] { return !fs::exists(old); }, kSafetyLimit))
      << "the replaced executable stayed after the next start";

  ASSERT_EQ(kestrow.install(next_installer()), 0u);
  EXPECT_EQ(running.wait(kSafetyLimit), 0u) << "the running version did not end by itself";
  EXPECT_EQ(file_version(kestrow.program()), KESTROW_NEXT_VERSION_W);

  // The new version runs, from the installed file.
  std::optional<fs::path> now_running;
  EXPECT_TRUE(
      eventually([&] { return (now_running = main_window_program()).has_value(); }, kSafetyLimit))
      << "no version runs after the update";
  if (now_running) {
    EXPECT_TRUE(fs::equivalent(*now_running, kestrow.program())) << *now_running;
    EXPECT_EQ(file_version(*now_running), KESTROW_NEXT_VERSION_W);
  }
  EXPECT_EQ(processes_named(L"kestrow.exe"), 1);
}

TEST(InstallingWhileItRuns, UninstallingEndsTheRunningProgramAndRemovesEveryFile) {
  InstalledKestrow kestrow;
  ASSERT_EQ(kestrow.install(installer()), 0u);
  WindowsProgram running(kestrow.program(), {L"--minimized"});
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(eventually([] { return main_window_exists(); }, kSafetyLimit));

  // Run silently the uninstaller hands its work to a copy of itself and returns at once.
  EXPECT_EQ(run_to_end(kestrow.folder() / L"Uninstall.exe", {L"/S"}), 0u);
  EXPECT_EQ(running.wait(kSafetyLimit), 0u) << "the running program did not end by itself";
  EXPECT_TRUE(eventually([&] { return !fs::exists(kestrow.folder()); }, kSafetyLimit))
      << "the program's folder stayed";
  EXPECT_EQ(processes_named(L"kestrow.exe"), 0);
  EXPECT_FALSE(main_window_exists());
}

TEST(InstallingWhileItRuns, AProgramThatDoesNotEndStopsTheInstallerWithAReason) {
  InstalledKestrow kestrow;
  // An instance that holds the single-instance mutex but never hears the request: the installer
  // asks, waits its while and gives up without touching the folder.
  platform::InstanceClaim deaf = platform::claim_single_instance([] {});
  ASSERT_EQ(deaf.role, platform::InstanceRole::First);
  EXPECT_EQ(kestrow.install(installer()), 2u);
  EXPECT_FALSE(fs::exists(kestrow.program()));

  // Once it has ended the install goes through.
  deaf.lock.reset();
  EXPECT_EQ(kestrow.install(installer()), 0u);
  EXPECT_TRUE(fs::exists(kestrow.program()));
}

}  // namespace

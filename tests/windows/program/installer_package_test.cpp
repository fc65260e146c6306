// The installer made by the build, run under Wine as a user would have it run by an update or
// a script: a silent per-user install with a Start menu entry, the installed program's own
// clean-up ("--uninstall --purge"), and the uninstaller, which removes what was installed and,
// asked to, the user's data as well.

#include <gtest/gtest.h>

#include "api/token_store.h"
#include "config/config.h"
#include "config/data_dir.h"
#include "platform/autostart.h"
#include "platform/folders.h"
#include "platform/windows/child_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "windows/program/windows_program.h"
#include "windows/roaming_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the start-with-Windows value is there, as the system's own tool reads it.
bool run_value_present() {
  const auto reg = platform::windows::system_program(L"reg.exe");
  if (!std::holds_alternative<fs::path>(reg)) return false;
  const auto outcome = platform::windows::run_hidden(
      std::get<fs::path>(reg),
      {L"query", L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"/v", L"Kestrow"});
  return std::holds_alternative<platform::windows::ChildOutcome>(outcome) &&
         std::get<platform::windows::ChildOutcome>(outcome).exit_code == 0;
}

// What a user of the program leaves behind: settings, a stored token, the start-with-Windows
// value.
void use_the_program() {
  Config config = default_config();
  config.consent_shown = true;
  Config::save(config);
  ASSERT_EQ(store_token("kestrow-installer-test-token"), std::nullopt);
  ASSERT_EQ(platform::set_autostart(true), std::nullopt);
  ASSERT_TRUE(fs::exists(data_dir() / "config.json"));
  ASSERT_TRUE(run_value_present());
}

bool user_data_gone() {
  return !fs::exists(data_dir()) && !load_token() && !run_value_present();
}

TEST(WindowsInstallerPackage, InstallsSilentlyForTheUserAndUninstallsCleanly) {
  SetAside data(data_dir());
  const auto roaming = platform::roaming_data_folder();
  ASSERT_TRUE(roaming);
  const fs::path shortcut =
      *roaming / L"Microsoft" / L"Windows" / L"Start Menu" / L"Programs" / L"Kestrow.lnk";
  TempDir target;
  const fs::path folder = target / L"Kestrow";
  // The folder goes last and unquoted, as the installer reads it.
  ASSERT_EQ(folder.native().find(L' '), std::wstring::npos) << folder;

  const fs::path setup = beside_this_program(L"Kestrow-Setup-" KESTROW_VERSION_W L".exe");
  ASSERT_TRUE(fs::exists(setup)) << setup;
  ASSERT_EQ(run_to_end(setup, {L"/S", L"/D=" + folder.native()}), 0u);
  EXPECT_TRUE(fs::exists(folder / L"kestrow.exe"));
  EXPECT_TRUE(fs::exists(folder / L"Uninstall.exe"));
  // The licences travel with the program; the uninstaller removes them with the folder below.
  EXPECT_GT(fs::file_size(folder / L"LICENSE.txt"), 0u);
  const std::string notices = read_file(folder / L"THIRD_PARTY_NOTICES.txt");
  for (const char* library : {"Dear ImGui", "GLFW", "simdjson"})
    EXPECT_NE(notices.find(library), std::string::npos) << library;
  EXPECT_TRUE(fs::exists(shortcut));

  // The program's own clean-up, as the uninstaller starts it.
  use_the_program();
  EXPECT_EQ(run_to_end(folder / L"kestrow.exe", {L"--uninstall", L"--purge"}), 0u);
  EXPECT_TRUE(user_data_gone());
  // Nothing left to remove is no failure.
  EXPECT_EQ(run_to_end(folder / L"kestrow.exe", {L"--uninstall", L"--purge"}), 0u);

  // The uninstaller, asked to remove the user's data too. Run silently it hands its work to a
  // copy of itself and returns before that has finished.
  use_the_program();
  EXPECT_EQ(run_to_end(folder / L"Uninstall.exe", {L"/S", L"/PURGE"}), 0u);
  EXPECT_TRUE(eventually([&] { return !fs::exists(folder); }, kSafetyLimit))
      << "the program's folder stayed";
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_TRUE(user_data_gone());
}

TEST(WindowsInstallerPackage, UninstallingSilentlyKeepsTheUsersDataUnlessAsked) {
  SetAside data(data_dir());
  TempDir target;
  const fs::path folder = target / L"Kestrow";
  const fs::path setup = beside_this_program(L"Kestrow-Setup-" KESTROW_VERSION_W L".exe");
  ASSERT_EQ(run_to_end(setup, {L"/S", L"/D=" + folder.native()}), 0u);
  use_the_program();

  EXPECT_EQ(run_to_end(folder / L"Uninstall.exe", {L"/S"}), 0u);
  EXPECT_TRUE(eventually([&] { return !fs::exists(folder); }, kSafetyLimit))
      << "the program's folder stayed";
  // Only the start-with-Windows value, which names the removed program, goes.
  EXPECT_FALSE(run_value_present());
  EXPECT_TRUE(fs::exists(data_dir() / "config.json"));
  EXPECT_EQ(load_token(), "kestrow-installer-test-token");
  delete_token();
}

}  // namespace

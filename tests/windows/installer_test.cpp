// The installer on Windows: WinVerifyTrust's verdict, the file held from before the verification
// until it has been started, ShellExecuteW, and the installer download from end to end. The
// stand-in installer lies beside this test program: unsigned, signed with a self-signed
// certificate made by the build, and signed with another publisher's.
//
// Wine trusts a self-signed signature (Windows would refuse its chain), so an untrusted chain
// and a revoked certificate cannot be shown here; what is shown is that an unsigned, a tampered
// and a missing file are refused while a signed one passes, and that an installer from another
// publisher than the running program's is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/digest.h"
#include "platform/installer.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/signer.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/versions.h"
#include "update/installer_job.h"
#include "update/update_check.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path beside_tests(const wchar_t* name) {
  const auto self = platform::executable_path();
  if (!std::holds_alternative<fs::path>(self)) return {};
  return std::get<fs::path>(self).parent_path() / name;
}

fs::path unsigned_installer() {
  return beside_tests(L"kestrow_started_marker.exe");
}

fs::path signed_installer() {
  return beside_tests(L"kestrow_started_marker-signed.exe");
}

fs::path other_publishers_installer() {
  return beside_tests(L"kestrow_started_marker-other.exe");
}

fs::path marker_of(fs::path installer) {
  installer += L".started";
  return installer;
}

// Whether the started installer has left its mark. Safety net only: it returns as soon as the
// mark is there.
bool started_within(const fs::path& installer, std::chrono::seconds limit) {
  return eventually([&] { return fs::exists(marker_of(installer)); }, limit);
}

TEST(InstallerSignature, OnlyASignedUntouchedFileIsTrusted) {
  TempDir dir;
  const std::string signed_bytes = read_file(signed_installer());
  const std::string unsigned_bytes = read_file(unsigned_installer());
  ASSERT_FALSE(unsigned_bytes.empty());
  ASSERT_GT(signed_bytes.size(), unsigned_bytes.size());
  // One byte of the program changed after signing: the signature no longer covers what is there.
  std::string tampered = signed_bytes;
  tampered[unsigned_bytes.size() / 2] ^= 0x01;

  const struct Case {
    const char* name;
    std::string bytes;
    bool trusted;
  } cases[] = {
      {"signed.exe", signed_bytes, true},      {"unsigned.exe", unsigned_bytes, false},
      {"tampered.exe", tampered, false},       {"empty.exe", "", false},
      {"text.exe", "MZ not a program", false},
  };
  for (const Case& c : cases) {
    write_file(dir / c.name, c.bytes);
    EXPECT_EQ(platform::installer_signature_trusted(dir / c.name), c.trusted) << c.name;
  }
  EXPECT_FALSE(platform::installer_signature_trusted(dir / "missing.exe"));
  EXPECT_TRUE(platform::can_verify_installer_signatures());
}

fs::path impostors_installer() {
  return beside_tests(L"kestrow_started_marker-impostor.exe");
}

fs::path installer_carrying_our_certificate() {
  return beside_tests(L"kestrow_started_marker-other-carrying-ours.exe");
}

// A test signing key's digest as a release build fixes it (from openssl, not from the code tested).
std::string published_key(const wchar_t* name) {
  std::string text = read_file(beside_tests(L"test_signing") / name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The running program's publisher decides: the test program takes the part of the running
// program, as a signed and as an unsigned build, without keys fixed at build time.
TEST(InstallerSignature, WithoutFixedKeysOnlyTheRunningProgramsPublisherIsAccepted) {
  namespace win = platform::windows;
  const fs::path ours = signed_installer();
  const fs::path theirs = other_publishers_installer();
  const fs::path impostor = impostors_installer();
  const fs::path none = unsigned_installer();
  const fs::path carrying = installer_carrying_our_certificate();
  ASSERT_TRUE(win::embedded_signer_key(ours));
  ASSERT_TRUE(win::embedded_signer_key(theirs));
  EXPECT_NE(win::embedded_signer_key(ours), win::embedded_signer_key(theirs));
  EXPECT_FALSE(win::embedded_signer_key(none));
  EXPECT_FALSE(win::embedded_signer_key(beside_tests(L"missing.exe")));

  const struct Case {
    fs::path installer;
    fs::path running;
    bool accepted;
  } cases[] = {
      {ours, ours, true},
      {theirs, ours, false},    // a valid signature, but not by the program's publisher
      {impostor, ours, false},  // the publisher's name, another key
      {carrying, ours, false},  // the publisher's certificate inside, another signer
      {none, ours, false},
      {ours, none, true},  // an unsigned program takes any trusted installer
      {theirs, none, true},
      {none, none, false},
  };
  for (const Case& c : cases) {
    const std::string label = platform::path_to_text(c.installer.filename()) + " for " +
                              platform::path_to_text(c.running.filename());
    EXPECT_EQ(win::installer_trusted_for(c.installer, c.running, {}), c.accepted) << label;
  }
}

// A release knows its publisher's keys: only they pass, whether the running program is signed by
// them, by another, or not at all; nothing falls back to "any trusted publisher".
TEST(InstallerSignature, WithFixedKeysOnlyAnInstallerSignedByOneOfThemIsAccepted) {
  namespace win = platform::windows;
  const std::string our_key = published_key(L"key.sha256");
  const std::string other_key = published_key(L"other-key.sha256");
  ASSERT_EQ(our_key.size(), 64u);
  // The verified signer's key is digested as openssl digests it.
  EXPECT_EQ(win::trusted_signer_key(signed_installer()), our_key);
  EXPECT_EQ(win::trusted_signer_key(installer_carrying_our_certificate()), other_key);
  EXPECT_EQ(win::trusted_signer_key(unsigned_installer()), std::nullopt);

  const std::vector<std::string> pinned{our_key};
  const struct Case {
    fs::path installer;
    bool accepted;
  } cases[] = {
      {signed_installer(), true},     {other_publishers_installer(), false},
      {impostors_installer(), false}, {installer_carrying_our_certificate(), false},
      {unsigned_installer(), false},
  };
  for (const fs::path& running : {unsigned_installer(), signed_installer(),
                                  other_publishers_installer(), beside_tests(L"missing.exe")}) {
    for (const Case& c : cases) {
      EXPECT_EQ(win::installer_trusted_for(c.installer, running, pinned), c.accepted)
          << platform::path_to_text(c.installer.filename()) << " for "
          << platform::path_to_text(running.filename());
    }
  }
  // Several keys: any of them.
  EXPECT_TRUE(win::installer_trusted_for(other_publishers_installer(), unsigned_installer(),
                                         {our_key, other_key}));
  // This test build fixes none.
  EXPECT_TRUE(win::built_in_publisher_keys().empty());
  EXPECT_FALSE(platform::publisher_keys_fixed());
}

TEST(HeldInstaller, NobodyChangesAHeldInstallerYetItIsVerifiedAndStarted) {
  TempDir dir;
  const fs::path installer = dir / "Kestrow-Setup-9.9.9.exe";
  fs::copy_file(signed_installer(), installer);
  {
    auto held = platform::HeldInstaller::hold(installer);
    ASSERT_TRUE(std::holds_alternative<platform::HeldInstaller>(held));
    const auto& file = std::get<platform::HeldInstaller>(held);
    EXPECT_EQ(file.read_all(64 * 1024 * 1024), read_file(signed_installer()));
    EXPECT_EQ(file.read_all(1000), std::nullopt);  // longer than allowed

    std::error_code error;
    EXPECT_FALSE(fs::remove(installer, error));
    fs::rename(installer, dir / "elsewhere.exe", error);
    EXPECT_TRUE(error);
    EXPECT_FALSE(std::ofstream(installer, std::ios::binary | std::ios::app).is_open());
    EXPECT_FALSE(std::ofstream(installer, std::ios::binary | std::ios::trunc).is_open());

    // Reading is shared: the signature check and the system's loader get at it.
    EXPECT_TRUE(platform::installer_signature_trusted(installer));
    EXPECT_TRUE(file.signature_trusted());  // the system reads it through the hold
    EXPECT_TRUE(platform::start_installer(installer));
    EXPECT_TRUE(started_within(installer, 60s));
  }
  EXPECT_EQ(read_file(installer), read_file(signed_installer()));
  EXPECT_TRUE(fs::remove(installer));

  auto missing = platform::HeldInstaller::hold(dir / "missing.exe");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("os error 2"), std::string::npos)
      << std::get<std::string>(missing);
}

// The whole download on Windows: the update check offers the installer, the job fetches it from
// a server on loopback, and the system verifies and starts it.
struct WindowsDownload {
  TempDir temp;
  TestServer server;
  std::string bytes;
  SharedStatePtr state = std::make_shared<SharedState>(AppState{});
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();

  explicit WindowsDownload(const fs::path& installer) : bytes(read_file(installer)) {
    server.on("GET", "/api/v1/app/latest", [this](const RecordedRequest&, httplib::Response& res) {
      const nlohmann::json reply = {{"version", next_major_version()},
                                    {"page", "https://example.test/releases/next"},
                                    {"windows",
                                     {{"url", server.url() + "/downloads/setup.exe"},
                                      {"sha256", platform::sha256_hex(bytes)}}}};
      res.set_content(reply.dump(), "application/json");
    });
    server.on("GET", "/downloads/setup.exe",
              [this](const RecordedRequest&, httplib::Response& res) {
                res.set_content(bytes, "application/octet-stream");
              });
  }

  // The installer in the download's own folder, the one folder the job made.
  fs::path saved() const {
    fs::path folder = temp / "no download folder";
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      if (entry.path().filename().wstring().starts_with(L"Kestrow-update.")) folder = entry.path();
    }
    return folder / ("Kestrow-Setup-" + next_major_version() + ".exe");
  }

  UpdateStage run() {
    UpdateCheckJob check;
    check.base_url = server.url();
    check.state = state;
    check_for_update(check);
    std::optional<UpdateInfo> offer = state->lock()->update;
    if (!offer || !offer->download) return update_stage::Idle{};
    state->lock()->update->stage = update_stage::Downloading{};
    InstallerJob job;
    job.version = offer->version;
    job.page = offer->page;
    job.download = *offer->download;
    job.base_url = server.url();
    job.state = state;
    job.ui = ui;
    job.steps.folder = temp.path();  // the system's own verdict and start, in a folder of the test
    run_installer_job(job);
    return state->lock()->update->stage;
  }
};

TEST(WindowsInstallerDownload, ASignedInstallerIsVerifiedAndStarted) {
  WindowsDownload d(signed_installer());
  EXPECT_EQ(d.run(), UpdateStage(update_stage::HandedOver{}));
  EXPECT_TRUE(started_within(d.saved(), 60s));
  EXPECT_EQ(read_file(d.saved()), d.bytes);
  EXPECT_TRUE(d.ui->opened_urls().empty());
  EXPECT_EQ(d.ui->quit_requests(), 1) << "the program stayed after handing over";
}

TEST(WindowsInstallerDownload, AnUnsignedInstallerIsDeletedAndNeverStarted) {
  WindowsDownload d(unsigned_installer());
  EXPECT_EQ(d.run(), UpdateStage(update_stage::Failed{
                         "The installer isn't properly signed. Get it from the website instead."}));
  EXPECT_FALSE(fs::exists(d.saved()));
  EXPECT_FALSE(fs::exists(marker_of(d.saved())));
  EXPECT_TRUE(fs::is_empty(d.temp.path())) << "the download's folder stayed";
  EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{"https://example.test/releases/next"});
  EXPECT_EQ(d.ui->quit_requests(), 0);
}

}  // namespace

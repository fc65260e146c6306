// The installer download against a real server on loopback, with the system's signature verdict
// and the start of the installer put in by each test; the file is written to a temporary folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/digest.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update/installer_job.h"
#include "update/start_update.h"
#include "update/update_check.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Every failure path opens this page, so the failing tests expect opened_urls to hold exactly this
// one address.
constexpr const char* kPage = "https://example.test/releases/0.2.0";
constexpr const char* kSigned =
    "The installer isn't properly signed. Get it from the website instead.";
constexpr const char* kMismatch = "The download didn't match. Get it from the website instead.";

// One download: a server with the installer, the offer in the state, and steps that record what
// the job hands them.
struct Download {
  // The folder handed to the job as steps.folder; each run makes its download folder inside it,
  // and files() lists what is left there.
  TempDir temp;
  TestServer server;
  // The handler reads bytes when each request arrives, so a test may replace them before run().
  // The digest is taken once in the constructor, though, so a test that changes bytes must also
  // set sha256 again.
  std::string bytes = "MZ installer bytes \x01\x02\x03";
  SharedStatePtr state = std::make_shared<SharedState>(AppState{});
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  InstallerJob job;

  bool trusted = true;
  bool starts = true;
  std::vector<fs::path> verified;
  std::vector<std::string> content_when_verified;
  std::vector<fs::path> started;

  // The server path is fixed to the 0.2.0 file name whatever version is passed. The version tests
  // rely on the job refusing before any request is made.
  explicit Download(std::string version = "0.2.0") {
    server.on("GET", "/downloads/Kestrow-Setup-0.2.0.exe",
              [this](const RecordedRequest&, httplib::Response& res) {
                res.set_content(bytes, "application/octet-stream");
              });
    job.version = version;
    job.page = kPage;
    job.download = UpdateDownload{server.url() + "/downloads/Kestrow-Setup-0.2.0.exe",
                                  platform::sha256_hex(bytes)};
    job.base_url = server.url();
    job.state = state;
    job.ui = ui;
    job.steps.folder = temp.path();
    // Records the path and the file's content at the moment of the verdict, then answers with
    // trusted. This lets tests show the file was written whole before it was judged.
    job.steps.signature_trusted = [this](const platform::HeldInstaller& file) {
      verified.push_back(file.path());
      content_when_verified.push_back(read_file(file.path()));
      return trusted;
    };
    job.steps.start = [this](const fs::path& path) {
      started.push_back(path);
      return starts;
    };
    // The state holds the same offer as the job, in the Downloading stage, so the stage the job
    // writes back can be read by run().
    state->lock()->update = UpdateInfo{version, kPage, job.download, update_stage::Downloading{}};
  }

  // The download's own folder: the one folder the job made in the temporary folder.
  fs::path folder() const {
    // The first entry whose name starts with the download prefix counts as the job's folder. With
    // none, the result is a path that does not exist.
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      if (entry.path().filename().string().starts_with("Kestrow-update.")) return entry.path();
    }
    return temp / "no download folder";
  }
  fs::path installer() const { return folder() / "Kestrow-Setup-0.2.0.exe"; }
  // Dereferences update, so this is only for tests whose state still holds an offer.
  UpdateStage run() {
    run_installer_job(job);
    return state->lock()->update->stage;
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp.path()))
      found.push_back(entry.path());
    return found;
  }
};

UpdateStage failed(std::string message) {
  return update_stage::Failed{std::move(message)};
}

// One verdict and one start, both on the installer's path, a file mode of owner read and write
// only, one repaint, one quit request and exactly one request to the server.
TEST(InstallerJob, AVerifiedInstallerIsSavedStartedAndHandedOver) {
  Download d;
  EXPECT_EQ(d.run(), UpdateStage(update_stage::HandedOver{}));
  EXPECT_EQ(d.verified, std::vector<fs::path>{d.installer()});
  EXPECT_EQ(d.content_when_verified, std::vector<std::string>{d.bytes});
  EXPECT_EQ(d.started, std::vector<fs::path>{d.installer()});
  // Left in place for the installer, and nobody else's to change.
  EXPECT_EQ(read_file(d.installer()), d.bytes);
  // Masking with perms::all keeps only the nine permission bits, so the expected value is 0600.
  EXPECT_EQ(fs::status(d.installer()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(d.ui->opened_urls().empty());
  EXPECT_EQ(d.ui->repaints(), 1);
  // The installer takes over: the program ends so that the new version can replace it.
  EXPECT_EQ(d.ui->quit_requests(), 1);
  // A plain GET: no headers of the program's own.
  const auto requests = d.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].has_header("Accept"));
  EXPECT_FALSE(requests[0].has_header("Authorization"));
}

// Each address shares text with the server's base without lying under it: another port, a host
// name for the address, a longer host, user info, an extra port digit, the bare base, a query, and
// empty. All of them fail the same way and send nothing.
TEST(InstallerJob, AnAddressNotUnderTheServiceIsNeverRequested) {
  TestServer other;
  const auto addresses = [&](const Download& d) {
    const std::string base = d.server.url();
    const std::string path = "/downloads/Kestrow-Setup-0.2.0.exe";
    return std::vector<std::string>{
        other.url() + path,  // another port
        "http://localhost:" + std::to_string(d.server.port()) + path,
        base + ".evil.example" + path,  // only looks alike
        base + "@127.0.0.2" + path,
        base + "0" + path,
        base,
        base + "?/x.exe",
        "",
    };
  };
  // Each Download has its own port, so the list is rebuilt for every one; the first, throwaway
  // Download only gives the count.
  for (std::size_t i = 0; i < addresses(Download()).size(); ++i) {
    Download d;
    const std::string url = addresses(d)[i];
    d.job.download.url = url;
    EXPECT_EQ(d.run(), failed("Download failed: Server: unexpected download address")) << url;
    EXPECT_TRUE(d.server.requests().empty()) << url;
    EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage}) << url;
    EXPECT_TRUE(d.started.empty());
  }
  EXPECT_TRUE(other.requests().empty());
}

TEST(InstallerJob, TheBaseAddressMatchesWithOrWithoutItsTrailingSlashes) {
  for (const std::string suffix : {"", "/", "//"}) {
    Download d;
    d.job.base_url += suffix;
    EXPECT_EQ(d.run(), UpdateStage(update_stage::HandedOver{})) << suffix;
  }
  // lies_under works on the string: the base must be followed by a path boundary, so longer hosts
  // and user info fail, and an empty base accepts nothing, not even a bare path.
  EXPECT_TRUE(lies_under("https://kestrow.app/x.exe", "https://kestrow.app/"));
  EXPECT_FALSE(lies_under("https://kestrow.app.evil.example/x.exe", "https://kestrow.app"));
  EXPECT_FALSE(lies_under("https://kestrow.app@evil.example/x.exe", "https://kestrow.app"));
  EXPECT_FALSE(lies_under("/x.exe", ""));
}

TEST(InstallerJob, AVersionThatCouldLeaveTheFolderIsRefusedBeforeAnyRequest) {
  // Separators, a parent reference, a drive prefix, characters that file names cannot hold, a line
  // break, and an embedded NUL. The explicit length of 5 keeps the NUL and what follows it.
  const std::string versions[] = {"../0.2.0",
                                  "0.2/../../x",
                                  "..",
                                  "0.2\\x",
                                  "0.2/x",
                                  "C:0.2",
                                  "0.2|x",
                                  "0.2\nx",
                                  "0.2*",
                                  "0.2?",
                                  "\"0.2\"",
                                  "<0.2>",
                                  std::string("0.2\0x", 5)};
  for (const std::string& version : versions) {
    Download d(version);
    EXPECT_EQ(d.run(), failed("Download failed: Server: unexpected version")) << version;
    EXPECT_TRUE(d.server.requests().empty()) << version;
    EXPECT_TRUE(d.files().empty()) << version;
    EXPECT_TRUE(d.verified.empty());
    EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});
  }
  // installer_file_name only wraps the version, spaces included; the refusal above comes from the
  // job's own check before it builds a name.
  EXPECT_EQ(installer_file_name("0.2.0-beta+1"), "Kestrow-Setup-0.2.0-beta+1.exe");
  EXPECT_EQ(installer_file_name(" 0.2 "), "Kestrow-Setup- 0.2 .exe");
}

// A 404 reply becomes a Server failure. Nothing listens on loopback port 1, so the second case
// fails as a Network error whose wording comes from the system, and only the prefix is checked.
TEST(InstallerJob, AFailedRequestIsADownloadFailure) {
  Download d;
  d.job.download.url = d.server.url() + "/downloads/missing.exe";
  EXPECT_EQ(d.run(), failed("Download failed: Server: HTTP 404"));
  EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});
  EXPECT_TRUE(d.files().empty());

  Download gone;
  gone.job.base_url = "http://127.0.0.1:1";
  gone.job.download.url = "http://127.0.0.1:1/downloads/Kestrow-Setup-0.2.0.exe";
  const UpdateStage stage = gone.run();
  const auto* failure = std::get_if<update_stage::Failed>(&stage);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->message.starts_with("Download failed: Network: ")) << failure->message;
}

// Exactly kMaxInstallerBytes is accepted, and one byte more fails as a Network error before any
// file is kept or judged. Each digest is set again because the bytes changed after construction.
TEST(InstallerJob, SixtyFourMebibytesAreTheMostItTakes) {
  Download at_limit;
  at_limit.bytes.assign(kMaxInstallerBytes, 'x');
  at_limit.job.download.sha256 = platform::sha256_hex(at_limit.bytes);
  EXPECT_EQ(at_limit.run(), UpdateStage(update_stage::HandedOver{}));

  Download over;
  over.bytes.assign(kMaxInstallerBytes + 1, 'x');
  over.job.download.sha256 = platform::sha256_hex(over.bytes);
  const UpdateStage stage = over.run();
  const auto* failure = std::get_if<update_stage::Failed>(&stage);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->message.starts_with("Download failed: Network: ")) << failure->message;
  EXPECT_TRUE(over.files().empty());
  EXPECT_TRUE(over.verified.empty());
}

// The digest comparison is exact: zeros, one character short, one extra, a trailing space, upper
// case and empty all mismatch. The file is removed before any verdict is asked.
TEST(InstallerJob, ADigestThatDiffersInAnyWayIsAMismatch) {
  Download probe;
  const std::string right = probe.job.download.sha256;
  std::string upper = right;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string wrong[] = {
      std::string(64, '0'), right.substr(0, 63), right + "0", right + " ", upper, "",
  };
  for (const std::string& sha256 : wrong) {
    Download d;
    d.job.download.sha256 = sha256;
    EXPECT_EQ(d.run(), failed(kMismatch)) << sha256;
    EXPECT_TRUE(d.files().empty());
    EXPECT_TRUE(d.verified.empty());
    EXPECT_TRUE(d.started.empty());
    EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});
  }
}

// The same upper-case digest that fails when put into the job directly succeeds here. Case
// therefore stops mattering on the way through newer_release and start_update, before the job
// compares.
TEST(InstallerJob, AnUpperCaseDigestInTheAnnouncementStillMatches) {
  // The whole road: the announcement read by the update check, the banner's action, the job.
  Download d;
  std::string upper = platform::sha256_hex(d.bytes);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const json reply = {{"version", "0.2.0"},
                      {"page", kPage},
                      {"windows", {{"url", d.job.download.url}, {"sha256", upper}}}};
  auto release = newer_release(reply, d.server.url(), true);
  ASSERT_TRUE(release);
  std::optional<InstallerJob> started;
  {
    auto state = d.state->lock();
    state->update = std::move(release);
    start_update(*state, d.server.url(), d.state, d.ui,
                 [&](InstallerJob job) { started = std::move(job); });
    EXPECT_EQ(state->update->stage, UpdateStage(update_stage::Downloading{}));
  }
  ASSERT_TRUE(started);
  // Takes over d's folder and callbacks so the verdict and start are recorded in d.
  started->steps = d.job.steps;
  run_installer_job(*started);
  EXPECT_EQ(d.state->lock()->update->stage, UpdateStage(update_stage::HandedOver{}));
  EXPECT_EQ(d.started, std::vector<fs::path>{d.installer()});
}

// Content is recorded at the verdict, then the file is deleted, nothing is started, the page
// opens, and the program is not asked to quit.
TEST(InstallerJob, AnUnsignedInstallerIsDeletedAndNeverStarted) {
  Download d;
  d.trusted = false;
  EXPECT_EQ(d.run(), failed(kSigned));
  // It was written whole before the verdict, and is gone after it.
  EXPECT_EQ(d.content_when_verified, std::vector<std::string>{d.bytes});
  EXPECT_FALSE(fs::exists(d.installer()));
  EXPECT_TRUE(d.started.empty());
  EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});
  EXPECT_EQ(d.ui->quit_requests(), 0);
}

TEST(InstallerJob, AnInstallerThatWillNotStartIsAFailure) {
  Download d;
  d.starts = false;
  EXPECT_EQ(d.run(), failed("Couldn't start the installer."));
  EXPECT_EQ(read_file(d.installer()), d.bytes);
  EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});
  EXPECT_EQ(d.ui->quit_requests(), 0);  // nothing took over: the program stays
}

TEST(InstallerJob, AFolderThatCannotTakeTheFileIsASaveFailure) {
  Download d;
  d.job.steps.folder = d.temp.path() / "missing";
  // The message carries the system's error text for the missing folder, and no verdict is asked
  // because nothing was written.
  EXPECT_EQ(d.run(), failed("Couldn't save the installer: No such file or directory"));
  EXPECT_TRUE(d.verified.empty());
}

// A file with the installer's name and a link named like a download folder are put into the
// temporary folder first. The job must make a fresh real directory, mode 0700, and leave both of
// them untouched.
TEST(InstallerJob, EachDownloadHasAPrivateFolderOfItsOwnThatTheNextStartRemoves) {
  // Things of others in the temporary folder, among them a link under a name like the job's own.
  TempDir elsewhere;
  write_file(elsewhere / "Kestrow-Setup-0.2.0.exe", "keep me");
  Download first;
  write_file(first.temp / "Kestrow-Setup-0.2.0.exe", "someone's");
  fs::create_directory_symlink(elsewhere.path(),
                               first.temp / "Kestrow-update.0123456789abcdef.tmp");
  EXPECT_EQ(first.run(), UpdateStage(update_stage::HandedOver{}));
  ASSERT_EQ(first.started.size(), 1u);
  const fs::path folder = first.started[0].parent_path();
  EXPECT_EQ(folder.parent_path(), first.temp.path());
  EXPECT_TRUE(folder.filename().string().starts_with("Kestrow-update."));
  EXPECT_FALSE(fs::is_symlink(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(read_file(first.started[0]), first.bytes);
  EXPECT_EQ(read_file(first.temp / "Kestrow-Setup-0.2.0.exe"), "someone's");

  // Another download gets another folder.
  Download second;
  // Shares the first download's parent folder, so the two folders are told apart only by their
  // generated names.
  second.job.steps.folder = first.temp.path();
  EXPECT_EQ(second.run(), UpdateStage(update_stage::HandedOver{}));
  ASSERT_EQ(second.started.size(), 1u);
  EXPECT_NE(second.started[0].parent_path(), folder);

  // The next start: the download folders go with their installers; the link goes as a link.
  remove_earlier_downloads(first.temp.path());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(second.started[0].parent_path()));
  // symlink_status reports on the link itself, so this checks that the link is gone rather than
  // its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(first.temp / "Kestrow-update.0123456789abcdef.tmp")));
  EXPECT_EQ(read_file(elsewhere / "Kestrow-Setup-0.2.0.exe"), "keep me");
  EXPECT_EQ(read_file(first.temp / "Kestrow-Setup-0.2.0.exe"), "someone's");
}

// After a refused verdict the download folder goes as well as the installer, leaving the temporary
// folder empty.
TEST(InstallerJob, AFailedCheckLeavesNoFolderBehind) {
  Download unsigned_one;
  unsigned_one.trusted = false;
  EXPECT_EQ(unsigned_one.run(), failed(kSigned));
  ASSERT_EQ(unsigned_one.verified.size(), 1u);
  EXPECT_TRUE(unsigned_one.files().empty());
}

// When the state holds another release, or none at all, the job's outcome is not written: the
// stage stays Idle, or update stays empty. The job's own page still opens.
TEST(InstallerJob, TheOutcomeIsKeptFromAnotherReleaseButThePageStillOpens) {
  Download d;
  d.job.download.sha256 = std::string(64, '0');
  d.state->lock()->update = UpdateInfo{"0.3.0", "https://example.test/releases/0.3.0", std::nullopt,
                                       update_stage::Idle{}};
  run_installer_job(d.job);
  EXPECT_EQ(d.state->lock()->update->stage, UpdateStage(update_stage::Idle{}));
  EXPECT_EQ(d.ui->opened_urls(), std::vector<std::string>{kPage});

  Download none;
  none.job.download.sha256 = std::string(64, '0');
  none.state->lock()->update.reset();
  run_installer_job(none.job);
  EXPECT_EQ(none.state->lock()->update, std::nullopt);
  EXPECT_EQ(none.ui->opened_urls(), std::vector<std::string>{kPage});
}

// With nothing offered, start_update changes nothing. With an offer that has no download, it opens
// the page and sets HandedOver each time, starts no job and asks nobody to quit.
TEST(StartUpdate, WithoutAnInstallerThePageOpensAndTheStageIsHandedOver) {
  auto shared = std::make_shared<SharedState>(AppState{});
  auto ui = std::make_shared<RecordingUi>();
  int jobs = 0;
  const InstallerStarter count = [&](InstallerJob) { ++jobs; };
  auto state = shared->lock();
  start_update(*state, "https://kestrow.app", shared, ui, count);  // nothing offered: nothing
  EXPECT_EQ(state->update, std::nullopt);
  EXPECT_TRUE(ui->opened_urls().empty());

  state->update = UpdateInfo{"0.2.0", kPage, std::nullopt, update_stage::Idle{}};
  start_update(*state, "https://kestrow.app", shared, ui, count);
  EXPECT_EQ(state->update->stage, UpdateStage(update_stage::HandedOver{}));
  EXPECT_EQ(ui->opened_urls(), std::vector<std::string>{kPage});
  // Again from Handed over: the page once more.
  start_update(*state, "https://kestrow.app", shared, ui, count);
  EXPECT_EQ(ui->opened_urls(), (std::vector<std::string>{kPage, kPage}));
  EXPECT_EQ(jobs, 0);
  // Only a page opened: the program keeps running.
  EXPECT_EQ(ui->quit_requests(), 0);
}

// An offer with a download moves to Downloading even from HandedOver, and the job receives the
// offer's version, page, download, base address and shared state, with no page opened.
TEST(StartUpdate, WithAnInstallerTheJobGetsCopiesOfTheOffer) {
  auto shared = std::make_shared<SharedState>(AppState{});
  auto ui = std::make_shared<RecordingUi>();
  std::vector<InstallerJob> jobs;
  auto state = shared->lock();
  const UpdateDownload download{"https://kestrow.app/d/Kestrow-Setup-0.2.0.exe",
                                std::string(64, 'c')};
  state->update = UpdateInfo{"0.2.0", kPage, download, update_stage::HandedOver{}};
  start_update(*state, "https://kestrow.app", shared, ui,
               [&](InstallerJob job) { jobs.push_back(std::move(job)); });
  EXPECT_EQ(state->update->stage, UpdateStage(update_stage::Downloading{}));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].version, "0.2.0");
  EXPECT_EQ(jobs[0].page, kPage);
  EXPECT_EQ(jobs[0].download, download);
  EXPECT_EQ(jobs[0].base_url, "https://kestrow.app");
  EXPECT_EQ(jobs[0].state, shared);
  EXPECT_TRUE(ui->opened_urls().empty());
}

// Output is 64 lower-case hexadecimal characters, the form the exact digest comparison above
// expects.
TEST(Digest, Sha256IsLowerCaseHexadecimal) {
  EXPECT_EQ(platform::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace

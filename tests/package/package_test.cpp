// The Debian package as users get it: built from the release preset by scripts/package, unpacked
// into a throwaway folder, checked file by file, its desktop entry validated and its program run
// from there.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/autostart_entry.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "version_info.h"
#include "window/program_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Output {
  int status = -1;
  std::string text;
};

// Runs a shell command line and collects its standard output.
Output capture(const std::string& command) {
  Output out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::string last_line(std::string text) {
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// The width and height a PNG file's header gives; zero when it is no PNG.
std::pair<int, int> png_size(const fs::path& path) {
  const std::string bytes = read_file(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i)
      v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// Built once for all the checks below.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Output built = capture(quoted(fs::path(KESTROW_SOURCE_DIR) / "scripts" / "package"));
    if (built.status == 0) deb_ = new fs::path(last_line(built.text));
  }
  static void TearDownTestSuite() {
    delete deb_;
    deb_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(deb_, nullptr) << "scripts/package failed";
    ASSERT_TRUE(fs::exists(*deb_)) << *deb_;
    ASSERT_EQ(capture("dpkg-deb -x " + quoted(*deb_) + " " + quoted(root())).status, 0);
  }

  fs::path root() const { return unpacked_.path() / "root"; }
  fs::path program() const { return root() / "usr/bin/kestrow"; }
  std::string field(const std::string& name) const {
    return last_line(capture("dpkg-deb -f " + quoted(*deb_) + " " + name).text);
  }

  static fs::path* deb_;
  TempDir unpacked_;
};

fs::path* Package::deb_ = nullptr;

TEST_F(Package, HoldsTheProgramItsEntryAndItsIconsWhereTheInstallRulesPutThem) {
  // Every file, and nothing else: no stand-in service, demo or test program.
  const std::map<std::string, int> expected = {
      {"usr/bin/kestrow", 0},
      {"usr/share/applications/app.kestrow.Kestrow.desktop", 0},
      {"usr/share/icons/hicolor/64x64/apps/kestrow.png", 64},
      {"usr/share/icons/hicolor/128x128/apps/kestrow.png", 128},
      {"usr/share/icons/hicolor/256x256/apps/kestrow.png", 256},
      {"usr/share/man/man1/kestrow.1.gz", 0},
      {"usr/share/doc/kestrow/changelog.gz", 0},
      {"usr/share/doc/kestrow/copyright", 0},
      {"usr/share/doc/kestrow/THIRD_PARTY_NOTICES.txt", 0},
      {"usr/share/metainfo/app.kestrow.Kestrow.metainfo.xml", 0},
  };
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), root()).string());
  }
  std::set<std::string> wanted;
  for (const auto& [path, size] : expected)
    wanted.insert(path);
  EXPECT_EQ(found, wanted);

  for (const auto& [path, size] : expected) {
    if (size > 0) {
      EXPECT_EQ(png_size(root() / path), std::make_pair(size, size)) << path;
    }
  }
  EXPECT_EQ(fs::status(program()).permissions() & fs::perms::others_exec, fs::perms::others_exec);
  // The entry installed is the one in the source tree.
  EXPECT_EQ(
      read_file(root() / "usr/share/applications/app.kestrow.Kestrow.desktop"),
      read_file(fs::path(KESTROW_SOURCE_DIR) / "packaging/linux/app.kestrow.Kestrow.desktop"));
}

TEST_F(Package, ItsDesktopEntryIsValid) {
  // Without hints: the only one is that a game that is also a utility may be listed under both
  // menus, which is meant.
  const Output checked =
      capture("desktop-file-validate --no-hints " +
              quoted(root() / "usr/share/applications/app.kestrow.Kestrow.desktop") + " 2>&1");
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.text, "");
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
  const Output checked = capture("lintian --no-cfg " + quoted(*deb_) + " 2>&1");
  std::string faults;
  std::istringstream lines(checked.text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) faults += line + "\n";
  }
  EXPECT_EQ(faults, "") << checked.text;
  EXPECT_NE(checked.status, -1) << "lintian did not run (scripts/deps installs it)";
}

TEST_F(Package, ItsSoftwareCentreMetadataIsValidAndNamesTheDesktopEntry) {
  const fs::path metainfo = root() / "usr/share/metainfo/app.kestrow.Kestrow.metainfo.xml";
  const Output checked = capture("appstreamcli validate --no-net " + quoted(metainfo) + " 2>&1");
  EXPECT_EQ(checked.status, 0) << checked.text;
  const std::string text = read_file(metainfo);
  EXPECT_NE(text.find("<id>app.kestrow.Kestrow</id>"), std::string::npos);
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">app.kestrow.Kestrow.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(text.find("<binary>kestrow</binary>"), std::string::npos);
  // The newest release is the program's own version, the same as the change log's.
  EXPECT_NE(text.find("<release version=\"" KESTROW_PROJECT_VERSION "\""), std::string::npos)
      << text;
  const Output changelog =
      capture("zcat " + quoted(root() / "usr/share/doc/kestrow/changelog.gz") + " | head -n 1");
  EXPECT_EQ(changelog.text.rfind("kestrow (" KESTROW_PROJECT_VERSION ")", 0), 0u) << changelog.text;
}

TEST_F(Package, CarriesTheLicencesOfWhatItLinks) {
  const std::string copyright = read_file(root() / "usr/share/doc/kestrow/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0),
            0u);
  EXPECT_NE(copyright.find("License: Expat"), std::string::npos);
  // Each shared library the program needs, and what is compiled in, with its licence text.
  const std::string notices = read_file(root() / "usr/share/doc/kestrow/THIRD_PARTY_NOTICES.txt");
  for (const char* package : {"libimgui-dev", "nlohmann-json3-dev", "libglfw3", "libsimdjson",
                              "libsecret-1-0", "libcurl", "libc6"})
    EXPECT_NE(notices.find(package), std::string::npos) << package;
  EXPECT_NE(notices.find("Omar Cornut"), std::string::npos);
}

TEST_F(Package, ItsControlFieldsComeFromTheBuildAndTheLinkedLibraries) {
  EXPECT_EQ(field("Package"), "kestrow");
  EXPECT_EQ(field("Version"), KESTROW_PROJECT_VERSION);
  const std::string depends = field("Depends");
  for (const char* library : {"libglfw3", "libcurl", "libsecret-1-0", "libfontconfig1", "libc6"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  for (const char* test_tool : {"gtest", "gmock", "httplib", "benchmark", "libasan", "libubsan"})
    EXPECT_EQ(depends.find(test_tool), std::string::npos) << test_tool << " in " << depends;
  // The desktop's proxy settings, which the program follows when these are there.
  const std::string recommends = field("Recommends");
  for (const char* package : {"glib-networking", "gsettings-desktop-schemas"})
    EXPECT_NE(recommends.find(package), std::string::npos) << package << " in " << recommends;

  // No maintainer scripts: removing the package removes its own files and nothing of the user's.
  const fs::path control = unpacked_.path() / "control";
  ASSERT_EQ(capture("dpkg-deb -e " + quoted(*deb_) + " " + quoted(control)).status, 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(control))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"control", "md5sums"}));
}

// The release build leaves the test hooks out: none of the environment variables they read is
// named in the packaged program. The test build's program, which has them, shows the search works.
TEST_F(Package, ItsProgramCarriesNoTestHooks) {
  const fs::path source(KESTROW_SOURCE_DIR);
  const auto check = [&](const std::string& options, const fs::path& executable) {
    return capture("cmake " + options + " -DEXE=" + quoted(executable) +
                   " -DHOOKS=" + quoted(source / "src/app/host/test_hooks.cpp") + " -P " +
                   quoted(source / "cmake/check_release_program.cmake") + " 2>&1");
  };
  const Output shipped = check("", program());
  EXPECT_EQ(shipped.status, 0) << shipped.text;
  const Output test_build = check("-DEXPECT_HOOKS=ON", KESTROW_EXECUTABLE);
  EXPECT_EQ(test_build.status, 0) << test_build.text;
}

TEST_F(Package, TheUnpackedProgramUninstallsAndWritesAutostartEntriesForItsOwnPath) {
  ProgramHome home;
  write_file(home.autostart_entry(), "[Desktop Entry]\n");
  write_file(home.data_dir() / "config.json", "{\n  \"start_with_windows\": true\n}");
  auto uninstall = home.start({"--uninstall"}, {}, {}, program());
  EXPECT_EQ(uninstall->wait_for_exit(60s), 0) << uninstall->stderr_text();
  EXPECT_FALSE(fs::exists(home.autostart_entry()));
  EXPECT_TRUE(fs::exists(home.data_dir() / "config.json"));

  // With the startup setting on, a start writes the entry again, for the program where it is.
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/test)";
  auto running = home.start({"--minimized"}, {}, {}, program());
  ASSERT_TRUE(wait_for_file(home.autostart_entry(), 60s)) << running->stderr_text();
  running->terminate();
  EXPECT_EQ(read_file(home.autostart_entry()),
            platform::autostart_entry(fs::canonical(program()).string()));
}

}  // namespace

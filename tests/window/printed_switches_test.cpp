// The switches that only print: the real program run without a display, its standard output
// compared with the manual page.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "version_info.h"

namespace {

namespace fs = std::filesystem;

struct Printed {
  int status = -1;
  std::string out;
};

// Runs the program with no display of any kind and a home and runtime folder of its own, so a
// window, a lock or a settings file it made would show.
Printed run_without_display(const TempDir& home, const std::string& arguments) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.path().string() +
                              "' XDG_CONFIG_HOME='" + (home / "config").string() +
                              "' XDG_RUNTIME_DIR='" + (home / "run").string() + "' '" +
                              KESTROW_EXECUTABLE + "' " + arguments + " 2>/dev/null";
  Printed run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs of white space as one space, no space at either end.
std::string squeezed(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex("\\s+"), " ");
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The manual page's OPTIONS as (switch, description) in plain text: roff's escapes and font
// changes removed, lines joined.
std::vector<std::pair<std::string, std::string>> manual_options() {
  std::string page = read_file(fs::path(KESTROW_SOURCE_DIR) / "packaging/linux/kestrow.1.in");
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const std::size_t begin = page.find(".SH OPTIONS\n");
  const std::size_t end = page.find("\n.SH ", begin + 1);
  const std::string section = page.substr(begin, end - begin);
  std::vector<std::pair<std::string, std::string>> options;
  const std::regex entry(R"(\.TP\n\.B ([^\n]+)\n((?:[^.\n][^\n]*\n?)+))");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it)
    options.emplace_back((*it)[1].str(), squeezed((*it)[2].str()));
  return options;
}

TEST(PrintedSwitches, HelpGivesEverySwitchOfTheManualPageInItsWords) {
  TempDir home;
  const Printed run = run_without_display(home, "--help");
  EXPECT_EQ(run.status, 0);
  const auto options = manual_options();
  ASSERT_GE(options.size(), 5u) << "the manual page's OPTIONS could not be read";
  const std::string help = squeezed(run.out);
  for (const auto& [name, description] : options)
    EXPECT_NE(help.find(name + " " + description), std::string::npos)
        << name << " " << description << "\nnot in:\n"
        << run.out;
  // And no switch the manual page lacks.
  std::size_t listed = 0;
  const std::regex option_line(R"(\n  (--[a-z]+)\n)");
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), option_line);
       it != std::sregex_iterator(); ++it)
    ++listed;
  EXPECT_EQ(listed, options.size()) << run.out;
  EXPECT_FALSE(fs::exists(home / "config")) << "the program started instead of printing";
  EXPECT_FALSE(fs::exists(home / "run/kestrow.sock")) << "the program took the lock";
}

TEST(PrintedSwitches, VersionGivesTheProjectVersion) {
  TempDir home;
  const Printed run = run_without_display(home, "--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "kestrow " KESTROW_PROJECT_VERSION "\n");
  EXPECT_FALSE(fs::exists(home / "config"));
  EXPECT_FALSE(fs::exists(home / "run/kestrow.sock"));
}

TEST(PrintedSwitches, WinAmongOtherArgumentsWhereverTheyStand) {
  // Unknown arguments are ignored; a printing switch wins over the uninstaller's.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--bogus --version", "kestrow " KESTROW_PROJECT_VERSION "\n"},
      {"--version --minimized", "kestrow " KESTROW_PROJECT_VERSION "\n"},
      {"--uninstall --version", "kestrow " KESTROW_PROJECT_VERSION "\n"},
  };
  for (const auto& [arguments, expected] : cases) {
    TempDir home;
    const Printed run = run_without_display(home, arguments);
    EXPECT_EQ(run.status, 0) << arguments;
    EXPECT_EQ(run.out, expected) << arguments;
  }
  TempDir home;
  const Printed run = run_without_display(home, "-x --help extra");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: kestrow", 0), 0u) << run.out;
}

}  // namespace

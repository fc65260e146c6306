// The Run value written and removed by the system's `reg` tool, read back with `reg query`.
// Suites named "Registry..." share the one value and run one at a time.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/autostart_command.h"
#include "platform/windows/child_process.h"
#include "support/temp_dir.h"

namespace {

using platform::windows::ChildOutcome;

ChildOutcome reg(const std::vector<std::wstring>& arguments) {
  const auto program = platform::windows::system_program(L"reg.exe");
  EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(program));
  const auto outcome =
      platform::windows::run_hidden(std::get<std::filesystem::path>(program), arguments);
  EXPECT_TRUE(std::holds_alternative<ChildOutcome>(outcome)) << std::get<std::string>(outcome);
  return std::get<ChildOutcome>(outcome);
}

// The Run value's data as `reg query` shows it; absent when there is none.
std::optional<std::string> run_value_data() {
  const ChildOutcome query = reg({L"query", platform::windows::kRunKey, L"/v", L"Kestrow"});
  if (query.exit_code != 0) return std::nullopt;
  constexpr std::string_view type = "REG_SZ";
  const std::size_t at = query.output.find(type);
  if (at == std::string::npos) return std::string("unexpected output: ") + query.output;
  std::size_t start = query.output.find_first_not_of(' ', at + type.size());
  std::size_t end = query.output.find_first_of("\r\n", start);
  return query.output.substr(start, end - start);
}

// The value the Run key should hold for a program at `path`.
std::string expected_value(std::string_view path) {
  std::string value = "\"";
  value += path;
  value += "\" --minimized";
  return value;
}

// The Run value's data as `reg export` writes it: UTF-16, so every character survives (the text
// of `reg query` is in the console's code page).
std::optional<std::string> exported_run_value_data() {
  TempDir dir;
  const std::filesystem::path file = dir / "run.reg";
  const ChildOutcome exported = reg({L"export", platform::windows::kRunKey, file.native(), L"/y"});
  if (exported.exit_code != 0) return std::string("export failed: ") + exported.output;
  const std::string bytes = read_file(file);
  std::wstring wide(bytes.size() / 2, L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  const std::string text = platform::native_to_text(wide);
  constexpr std::string_view name = "\"Kestrow\"=\"";
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return std::nullopt;
  // The value as a .reg file writes it, with backslashes and quotes escaped.
  std::string value;
  for (std::size_t i = at + name.size(); i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return value;
}

class RegistryRunValue : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_autostart(false); }
  void TearDown() override { platform::set_autostart(false); }
};

TEST_F(RegistryRunValue, EnablingWritesThisProgramWithMinimizedAndDisablingRemovesIt) {
  const auto executable = platform::executable_path();
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(executable));
  const std::string path = platform::path_to_text(std::get<std::filesystem::path>(executable));
  EXPECT_FALSE(run_value_data());

  EXPECT_EQ(platform::set_autostart(true), std::nullopt);
  EXPECT_EQ(run_value_data(), expected_value(path));
  EXPECT_EQ(platform::set_autostart(true), std::nullopt);  // written again, the same

  EXPECT_EQ(platform::set_autostart(false), std::nullopt);
  EXPECT_FALSE(run_value_data());
  // Removing a value that is not there is success.
  EXPECT_EQ(platform::set_autostart(false), std::nullopt);
}

TEST_F(RegistryRunValue, APathWithSpacesAndOtherCharactersArrivesUnchanged) {
  for (const char* path : {"C:\\Program Files\\Kestrow\\kestrow.exe",
                           "C:\\Users\\Zoë Ødegaard\\AppData\\Local\\Kestrow 2\\kestrow.exe",
                           "C:\\odd\\ends in a backslash\\"}) {
    EXPECT_EQ(platform::windows::set_autostart_for(true, platform::path_from_utf8(path)),
              std::nullopt);
    EXPECT_EQ(exported_run_value_data(), expected_value(path));
  }
}

// Wine's `reg` writes its complaints to standard output; Windows' to standard error. Either way
// the words arrive and the exit code tells the failure.
TEST_F(RegistryRunValue, TheToolsComplaintsAndExitCodeAreCaptured) {
  const ChildOutcome failed = reg({L"add", L"HKXX\\Nowhere", L"/v", L"x", L"/f"});
  EXPECT_NE(failed.exit_code, 0u);
  EXPECT_FALSE(failed.output.empty() && failed.errors.empty());
}

struct QuoteCase {
  std::wstring argument;
  std::wstring quoted;
};

TEST(WindowsArguments, AreQuotedSoTheProgramGetsThemUnchanged) {
  const QuoteCase cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\no space\\", L"\"C:\\no space\\\\\""},  // doubled before the closing quote
      {L"C:\\path\\x", L"C:\\path\\x"},              // backslashes alone stay as they are
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},          // two backslashes and a quote
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::windows::quote_argument(c.argument), c.quoted) << c.argument.size();
}

}  // namespace

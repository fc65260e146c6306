// The Run value written and removed through the registry API, read back with the system's `reg`
// tool and compared byte for byte with what that tool itself writes; the startup manager's
// "disabled" mark cleared when the user turns the entry on. Suites named "Registry..." share the
// one value and run one at a time.

#include <gtest/gtest.h>
#include <windows.h>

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

using platform::windows::AutostartChange;
using platform::windows::kRunKeyPath;
using platform::windows::kStartupApprovedKeyPath;

// A registry value as stored: its type and its bytes.
struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const StoredValue&) const = default;
};

std::optional<StoredValue> stored(const wchar_t* key, const wchar_t* name) {
  StoredValue value;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                   value.bytes.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

// The mark the startup manager leaves for an entry the user disabled there: 03 and the time.
void mark_disabled(const wchar_t* name) {
  const BYTE mark[12] = {0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKeyPath, name, REG_BINARY, mark,
                            sizeof mark),
            ERROR_SUCCESS);
}

class RegistryRunValue : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    platform::set_autostart(false);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKeyPath, L"Kestrow");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKeyPath, L"Other program");
  }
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
    EXPECT_EQ(platform::windows::set_autostart_for(AutostartChange::TurnOn,
                                                   platform::path_from_utf8(path)),
              std::nullopt);
    EXPECT_EQ(exported_run_value_data(), expected_value(path));
  }
}

// Entries written by earlier versions with `reg add` keep working: the value is stored exactly as
// the tool stores it, type and closing NUL included.
TEST_F(RegistryRunValue, IsStoredByteForByteAsTheRegistryToolStoresIt) {
  for (const char* path :
       {"C:\\Users\\Zoë Ødegaard\\AppData\\Local\\Programs\\Kestrow\\kestrow.exe",
        "C:\\Program Files\\Kestrow\\kestrow.exe"}) {
    const auto executable = platform::path_from_utf8(path);
    const std::wstring data = platform::windows::run_value(executable);
    ASSERT_EQ(reg({L"add", platform::windows::kRunKey, L"/v", L"Kestrow", L"/t", L"REG_SZ", L"/d",
                   data, L"/f"})
                  .exit_code,
              0u);
    const auto by_the_tool = stored(kRunKeyPath, L"Kestrow");
    ASSERT_TRUE(by_the_tool);
    EXPECT_EQ(by_the_tool->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(by_the_tool->bytes.size(), (data.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(platform::set_autostart(false), std::nullopt);
    ASSERT_FALSE(stored(kRunKeyPath, L"Kestrow"));

    for (auto change : {AutostartChange::TurnOn, AutostartChange::Rewrite}) {
      ASSERT_EQ(platform::windows::set_autostart_for(change, executable), std::nullopt);
      EXPECT_EQ(stored(kRunKeyPath, L"Kestrow"), by_the_tool) << path;
      ASSERT_EQ(platform::set_autostart(false), std::nullopt);
    }
  }
}

// An entry the user disabled in the startup manager stays disabled when the program merely starts
// again; turning it on in the settings clears the mark, and only the program's own.
TEST_F(RegistryRunValue, TurningItOnClearsTheStartupManagersDisabledMark) {
  mark_disabled(L"Kestrow");
  mark_disabled(L"Other program");
  const auto others_mark = stored(kStartupApprovedKeyPath, L"Other program");
  ASSERT_TRUE(stored(kStartupApprovedKeyPath, L"Kestrow"));

  EXPECT_EQ(platform::rewrite_autostart(), std::nullopt);
  EXPECT_TRUE(run_value_data());
  EXPECT_TRUE(stored(kStartupApprovedKeyPath, L"Kestrow"));

  EXPECT_EQ(platform::set_autostart(true), std::nullopt);
  EXPECT_TRUE(run_value_data());
  EXPECT_FALSE(stored(kStartupApprovedKeyPath, L"Kestrow"));
  EXPECT_EQ(stored(kStartupApprovedKeyPath, L"Other program"), others_mark);

  // Without any mark, or any key of marks, turning it on is success all the same.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKeyPath, L"Other program");
  RegDeleteKeyW(HKEY_CURRENT_USER, kStartupApprovedKeyPath);
  EXPECT_EQ(platform::set_autostart(true), std::nullopt);
  EXPECT_EQ(platform::set_autostart(false), std::nullopt);
  EXPECT_FALSE(run_value_data());
}

// Every process this one starts is counted by a job object it belongs to.
class StartedProcesses {
 public:
  StartedProcesses() : job_(CreateJobObjectW(nullptr, nullptr)) {
    assigned_ = job_ != nullptr && AssignProcessToJobObject(job_, GetCurrentProcess());
  }
  ~StartedProcesses() {
    if (job_ != nullptr) CloseHandle(job_);
  }
  bool counting() const { return assigned_; }
  DWORD total() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info,
                              nullptr);
    return info.TotalProcesses;
  }

 private:
  HANDLE job_;
  bool assigned_ = false;
};

TEST_F(RegistryRunValue, NoProgramIsStartedToWriteOrRemoveIt) {
  StartedProcesses processes;
  ASSERT_TRUE(processes.counting());
  const DWORD before = processes.total();
  EXPECT_EQ(platform::set_autostart(true), std::nullopt);
  EXPECT_EQ(platform::rewrite_autostart(), std::nullopt);
  EXPECT_EQ(platform::set_autostart(false), std::nullopt);
  EXPECT_EQ(processes.total(), before);

  // The count does see a program started: the registry tool (with whatever helper the system
  // starts for it).
  EXPECT_EQ(reg({L"query", platform::windows::kRunKey}).exit_code, 0u);
  EXPECT_GT(processes.total(), before);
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

// Starting at sign-in on Windows: the value "Kestrow" under the user's Run key, written and
// removed with the system's own `reg` tool.

#include "platform/autostart.h"

#include <variant>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/autostart_command.h"
#include "platform/windows/child_process.h"

namespace platform {
namespace windows {

std::wstring run_value(const std::filesystem::path& executable) {
  return L"\"" + executable.native() + L"\" --minimized";
}

std::vector<std::wstring> reg_arguments(bool enable, const std::filesystem::path& executable) {
  if (!enable) return {L"delete", kRunKey, L"/v", kRunValueName, L"/f"};
  return {L"add", kRunKey, L"/v", kRunValueName, L"/t", L"REG_SZ", L"/d", run_value(executable),
          L"/f"};
}

std::optional<std::string> set_autostart_for(bool enable, const std::filesystem::path& executable) {
  const auto reg = system_program(L"reg.exe");
  if (const auto* reason = std::get_if<std::string>(&reg)) return *reason;
  const auto outcome =
      run_hidden(std::get<std::filesystem::path>(reg), reg_arguments(enable, executable));
  if (const auto* reason = std::get_if<std::string>(&outcome)) return *reason;
  const auto& ended = std::get<ChildOutcome>(outcome);
  // Removing a value that is not there is success too.
  if (!enable || ended.exit_code == 0) return std::nullopt;
  // The tool's own words. Some versions of it write them to standard output instead.
  std::string words = to_valid_utf8(ended.errors.empty() ? ended.output : ended.errors);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!words.empty() && blank(words.back()))
    words.pop_back();
  std::size_t start = 0;
  while (start < words.size() && blank(words[start]))
    ++start;
  words.erase(0, start);
  if (words.empty()) words = "reg ended with exit code " + std::to_string(ended.exit_code);
  return words;
}

}  // namespace windows

std::optional<std::string> set_autostart(bool enable) {
  auto executable = executable_path();
  if (auto* reason = std::get_if<std::string>(&executable)) return *reason;
  return windows::set_autostart_for(enable, std::get<std::filesystem::path>(executable));
}

}  // namespace platform

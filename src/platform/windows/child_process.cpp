#include "platform/windows/child_process.h"

#include <windows.h>

#include <thread>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace platform::windows {
namespace {

// A pipe whose writing end the child inherits and whose reading end stays with this process.
struct Pipe {
  Handle read;
  Handle write;
};

bool make_pipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
  pipe.read = Handle(read);
  pipe.write = Handle(write);
  return ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::string read_to_end(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  // Ends when the child has closed its end (it ended) or on any error.
  while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  return bytes;
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each is doubled and the quote escaped.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote, too, so that it stays a closing quote.
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

std::variant<std::filesystem::path, std::string> system_program(std::wstring_view name) {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return system_message(::GetLastError());
  return std::filesystem::path(std::wstring(folder, length)) / name;
}

std::variant<ChildOutcome, std::string> run_hidden(const std::filesystem::path& program,
                                                   const std::vector<std::wstring>& arguments) {
  std::wstring command_line = quote_argument(program.filename().native());
  for (const auto& argument : arguments)
    command_line += L" " + quote_argument(argument);

  Pipe output, errors;
  if (!make_pipe(output) || !make_pipe(errors)) return system_message(::GetLastError());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;  // no standard input at all
  startup.hStdOutput = output.write.get();
  startup.hStdError = errors.write.get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return system_message(::GetLastError());
  }
  Handle child(process.hProcess);
  Handle(process.hThread).close();
  // Only the child holds the writing ends now, so the reads end when it does.
  output.write.close();
  errors.write.close();

  // Both pipes are drained at once: a child that fills one while this process waits on the
  // other would never end.
  ChildOutcome outcome;
  std::thread error_reader([&] { outcome.errors = read_to_end(errors.read.get()); });
  outcome.output = read_to_end(output.read.get());
  error_reader.join();

  ::WaitForSingleObject(child.get(), INFINITE);
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(child.get(), &exit_code)) return system_message(::GetLastError());
  outcome.exit_code = exit_code;
  return outcome;
}

}  // namespace platform::windows

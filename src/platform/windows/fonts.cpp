// The faces Windows itself draws with, from the system's fonts folder: Segoe UI for text, Segoe
// UI Symbol for the symbols and Consolas for fixed-width text.

#include "platform/fonts.h"

#include <windows.h>

#include "platform/filesystem.h"

namespace platform {
namespace {

std::filesystem::path fonts_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"WINDIR", buffer, MAX_PATH + 1);
  const std::filesystem::path windows = length > 0 && length <= MAX_PATH
                                            ? std::filesystem::path(std::wstring(buffer, length))
                                            : std::filesystem::path(L"C:\\Windows");
  return windows / L"Fonts";
}

std::optional<std::filesystem::path> existing(std::filesystem::path file) {
  if (!file_stamp(file)) return std::nullopt;
  return file;
}

}  // namespace

FontFiles find_font_files(std::u32string_view) {
  // The symbol face is the one made for these symbols; which of them it covers is not checked.
  const std::filesystem::path folder = fonts_folder();
  FontFiles files;
  files.proportional = existing(folder / L"segoeui.ttf");
  files.symbol = existing(folder / L"seguisym.ttf");
  files.monospace = existing(folder / L"consola.ttf");
  return files;
}

}  // namespace platform

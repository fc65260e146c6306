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

// The system's faces for the scripts that Segoe UI lacks, by range of code points. The first
// range that holds a character names its face; the Chinese face stands in for everything else.
struct ScriptFace {
  char32_t first, last;
  const wchar_t* file;
};
constexpr ScriptFace kScriptFaces[] = {
    {0x0900, 0x0DFF, L"Nirmala.ttf"},   // the scripts of India and Sri Lanka
    {0x0E00, 0x0EFF, L"LeelawUI.ttf"},  // Thai and Lao
    {0x1100, 0x11FF, L"malgun.ttf"},    // Hangul Jamo
    {0x3040, 0x30FF, L"YuGothM.ttc"},   // Hiragana and Katakana
    {0x31F0, 0x31FF, L"YuGothM.ttc"},   // Katakana extensions
    {0x3130, 0x318F, L"malgun.ttf"},    // Hangul compatibility Jamo
    {0xA960, 0xA97F, L"malgun.ttf"},    // Hangul Jamo extended
    {0xAC00, 0xD7FF, L"malgun.ttf"},    // Hangul syllables
    {0xFF65, 0xFF9F, L"YuGothM.ttc"},   // half-width Katakana
    {0xFFA0, 0xFFDC, L"malgun.ttf"},    // half-width Hangul
};
constexpr const wchar_t* kOtherFace = L"msyh.ttc";  // Chinese, and the ideographs of all three

const wchar_t* script_face(char32_t c) {
  for (const ScriptFace& script : kScriptFaces) {
    if (c >= script.first && c <= script.last) return script.file;
  }
  return kOtherFace;
}

}  // namespace

std::vector<std::optional<FontFace>> find_fallback_faces(std::u32string_view characters) {
  const std::filesystem::path folder = fonts_folder();
  std::vector<std::optional<FontFace>> faces;
  faces.reserve(characters.size());
  for (char32_t c : characters) {
    std::optional<std::filesystem::path> file = existing(folder / script_face(c));
    // Where the script's own face is missing (an edition without it), the Chinese face covers
    // much of the rest.
    if (!file) file = existing(folder / kOtherFace);
    faces.push_back(file ? std::optional<FontFace>(FontFace{std::move(*file), 0}) : std::nullopt);
  }
  return faces;
}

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

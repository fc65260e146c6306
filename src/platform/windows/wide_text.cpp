/*
 * Converts between UTF-16 and UTF-8 one code point at a time, and turns a Win32 error code into
 * text. utf8_from_wide joins surrogate pairs and turns lone surrogates into U+FFFD; wide_from_utf8
 * first passes its input through to_valid_utf8 and then decodes it, splitting code points above
 * U+FFFF into surrogate pairs. system_message uses utf8_from_wide on the system's text.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include "platform/text.h"

namespace platform::windows {
namespace {

// Picks 1 to 4 bytes by range: U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string utf8_from_wide(std::wstring_view wide, bool* valid) {
  // Written out rather than left to WideCharToMultiByte, whose handling of lone surrogates has
  // differed between Windows versions; names on disk may hold them.
  std::string out;
  // One byte per UTF-16 unit is a lower bound on the output.
  out.reserve(wide.size());
  if (valid) *valid = true;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Going through char16_t reads each unit as 0 to 0xFFFF.
    char32_t c = static_cast<char16_t>(wide[i]);
    if (is_high_surrogate(c) && i + 1 < wide.size() &&
        is_low_surrogate(static_cast<char16_t>(wide[i + 1]))) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      c = 0xFFFD;
      if (valid) *valid = false;
    }
    append_utf8(out, c);
  }
  return out;
}

std::wstring wide_from_utf8(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::wstring out;
  out.reserve(valid.size());
  // Continuation bytes are read without checks, so the loop relies on `valid` being well-formed
  // UTF-8.
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    // The lead byte gives the length: 0xC3 gives 2, 0xF0 gives 4.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1   ? lead
                 : length == 2 ? (lead & 0x1F)
                 : length == 3 ? (lead & 0x0F)
                               : (lead & 0x07);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    // 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives
    // DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes FormatMessageW allocate the buffer, which LocalFree releases; language 0
  // lets the system choose it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = utf8_from_wide(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end in a line break, which would otherwise come before " (os error".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace platform::windows

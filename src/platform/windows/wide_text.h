#pragma once
// Windows speaks UTF-16; the program speaks UTF-8. Conversions between the two and the system's
// description of an error code, shared by the Windows side of the platform layer.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::windows {

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD and clears `valid` when given.
std::string utf8_from_wide(std::wstring_view wide, bool* valid = nullptr);

// UTF-8 as UTF-16; every invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// "Access is denied. (os error 5)": the system's words for a Win32 error code with the number
// that identifies them, so that a report can be matched whatever the language of the text.
std::string system_message(std::uint32_t code);

}  // namespace platform::windows

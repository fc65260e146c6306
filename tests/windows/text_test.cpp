// Windows paths are UTF-16, which may hold lone surrogates; the program's texts are UTF-8.

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

// One row per path: `text` is what path_to_text and native_to_text give, with each unpaired
// surrogate turned into U+FFFD (bytes EF BF BD).
struct Case {
  const char* name;
  std::wstring native;
  std::string text;  // path_to_text
  bool valid;        // whether path_to_utf8 gives it
};

class PathText : public ::testing::TestWithParam<Case> {};

TEST_P(PathText, ConvertsAndReplacesLoneSurrogates) {
  const Case& c = GetParam();
  const std::filesystem::path path(c.native);
  EXPECT_EQ(platform::path_to_text(path), c.text);
  EXPECT_EQ(platform::native_to_text(c.native), c.text);
  EXPECT_EQ(platform::path_to_utf8(path).has_value(), c.valid);
  // Only valid rows must round-trip: turning the UTF-8 back into a path gives the original UTF-16
  // again.
  if (c.valid) {
    EXPECT_EQ(platform::path_from_utf8(c.text).native(), c.native);
  }
}

// In swapped_pair the low surrogate comes first, so neither half pairs and each gives its own
// replacement character.
INSTANTIATE_TEST_SUITE_P(
    Table, PathText,
    ::testing::Values(Case{"ascii", L"C:\\Games\\a.fm", "C:\\Games\\a.fm", true},
                      Case{"latin", L"C:\\Zo\u00EB\\\u00C7a.fm", "C:\\Zoë\\Ça.fm", true},
                      Case{"pair", L"\U0001F3C6 cup", "🏆 cup", true},
                      Case{"lone_high",
                           std::wstring(L"a\xD83C"
                                        L"b"),
                           "a\xEF\xBF\xBD"
                           "b",
                           false},
                      Case{"lone_low_at_end", std::wstring(L"a\xDC00"), "a\xEF\xBF\xBD", false},
                      Case{"swapped_pair", std::wstring(L"\xDF06\xD83C"),
                           "\xEF\xBF\xBD\xEF\xBF\xBD", false},
                      Case{"empty", L"", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Going the other way, a stray 0xFF byte and a three-byte sequence cut short after two bytes each
// become one U+FFFD.
TEST(PathFromUtf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(platform::path_from_utf8("a\xFF"
                                     "b")
                .native(),
            L"a\uFFFDb");
  EXPECT_EQ(platform::path_from_utf8("\xE2\x9C").native(), L"\uFFFD");
}

}  // namespace

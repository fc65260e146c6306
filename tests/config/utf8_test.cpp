/*
 * Checks that to_valid_utf8 turns each malformed byte sequence into U+FFFD (bytes EF BF BD) and
 * leaves valid text, accented, Greek, Cyrillic and a four-byte symbol, unchanged, and that
 * is_valid_utf8 agrees with it.
 */
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {
           Case{"plain", "plain"},
           Case{"Çà Ολυμπιακός Кариера 𝄞", "Çà Ολυμπιακός Кариера 𝄞"},
           Case{"a\xff"
                "b",
                "a" + r + "b"},
           Case{"\xc3", r},                          // cut short at the end
           Case{"\xc3(", r + "("},                   // bad continuation
           Case{"\xe2\x82", r},                      // maximal subpart is one
           Case{"\xed\xa0\x80", r + r + r},          // surrogate
           Case{"\xc0\xaf", r + r},                  // overlong
           Case{"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
           Case{"\xf0\x9f\x98", r},
       }) {
    EXPECT_EQ(platform::to_valid_utf8(c.in), c.out) << c.in;
    // Valid exactly when conversion changes nothing; only the first two cases qualify.
    EXPECT_EQ(platform::is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

}  // namespace

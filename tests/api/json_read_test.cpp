/*
 * Checks the json_read helpers against parsed and built JSON: integer counts a member only when it
 * holds a non-negative whole number stored as a JSON integer within 64 bits, and the text, truth,
 * member, element and list readers give nullopt, false or nullptr for absent members, mismatched
 * types and containers of the wrong kind.
 */
#include <gtest/gtest.h>

#include "api/json_read.h"

namespace {

using nlohmann::json;

// Each row is spliced into an object as member n; expected is left absent where integer must
// refuse the value.
struct IntegerCase {
  const char* member_text;  // the member's value as the service wrote it
  std::optional<std::uint64_t> expected;
};

// GoogleTest calls this to print a parameter, so a failing row is shown by its text rather than as
// raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << c.member_text;
}

class JsonReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(JsonReadInteger, CountsOnlyNonNegativeWholeNumbersWrittenAsIntegers) {
  // Parsing the spliced text, e.g. {"n": 10.0}, lets the parser pick the number's kind, so 10.0 is
  // refused though whole, and one past UINT64_MAX does not fit 64 bits.
  const auto reply = json::parse(std::string(R"({"n": )") + GetParam().member_text + "}");
  EXPECT_EQ(json_read::integer(reply, "n"), GetParam().expected) << GetParam().member_text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadInteger,
    testing::Values(IntegerCase{"0", 0}, IntegerCase{"10", 10},
                    IntegerCase{"18446744073709551615", UINT64_MAX},
                    IntegerCase{"18446744073709551616", std::nullopt},  // beyond 64 bits
                    IntegerCase{"2.5", std::nullopt}, IntegerCase{"10.0", std::nullopt},
                    IntegerCase{"1e3", std::nullopt}, IntegerCase{"1E3", std::nullopt},
                    IntegerCase{"-1", std::nullopt},
                    IntegerCase{"-9223372036854775808", std::nullopt},
                    IntegerCase{R"("10")", std::nullopt}, IntegerCase{"true", std::nullopt},
                    IntegerCase{"null", std::nullopt}, IntegerCase{"[10]", std::nullopt},
                    IntegerCase{R"({"n": 10})", std::nullopt}));

// Values built in code keep their kind: signed 12 and unsigned 12u both read as 12, while 12.0 is
// refused just as a parsed 10.0 is.
TEST(JsonRead, IntegersBuiltInCodeReadLikeParsedOnes) {
  const json built = {{"signed", 12}, {"unsigned", 12u}, {"negative", -3}, {"real", 12.0}};
  EXPECT_EQ(json_read::integer(built, "signed"), 12u);
  EXPECT_EQ(json_read::integer(built, "unsigned"), 12u);
  EXPECT_EQ(json_read::integer(built, "negative"), std::nullopt);
  EXPECT_EQ(json_read::integer(built, "real"), std::nullopt);
}

TEST(JsonRead, MembersOfNonObjectsAndAbsentMembersAreMissing) {
  const auto reply = json::parse(R"({"a": "x", "list": [1, "two"], "t": true, "f": false,
                                     "one": 1, "s": "true"})");
  EXPECT_EQ(json_read::text(reply, "a"), "x");
  EXPECT_EQ(json_read::text(reply, "absent"), std::nullopt);
  EXPECT_EQ(json_read::text(reply, "one"), std::nullopt);
  for (const json& not_object : {json(nullptr), json(3), json("a"), json::array({"a"})}) {
    EXPECT_EQ(json_read::member(not_object, "a"), nullptr) << not_object.dump();
  }

  // Only a boolean true counts: the number 1 and the string "true" do not.
  EXPECT_TRUE(json_read::is_true(reply, "t"));
  for (const char* name : {"f", "one", "s", "absent"}) {
    EXPECT_FALSE(json_read::is_true(reply, name)) << name;
  }

  const json* list = json_read::as_list(json_read::member(reply, "list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(json_read::as_integer(json_read::element(*list, 0)), 1u);
  EXPECT_EQ(json_read::as_text(json_read::element(*list, 1)), "two");
  EXPECT_EQ(json_read::element(*list, 2), nullptr);
  EXPECT_EQ(json_read::element(reply, 0), nullptr);  // not an array
  EXPECT_EQ(json_read::as_list(json_read::member(reply, "a")), nullptr);
  EXPECT_EQ(json_read::as_list(json_read::member(reply, "absent")), nullptr);
}

}  // namespace

/*
 * Checks how ParseStartVersion reads a start version from text. A table of named cases feeds one
 * parameterized test, which compares the returned optional with the expected one, and a null
 * pointer has a test apart. Together they pin the rule: leading blanks, at most one sign, then
 * decimal digits up to the first other character, with values out of range held at the int32
 * limits.
 */
#include "driver/start_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Case {
  const char* name;
  const char* text;
  std::optional<std::int32_t> expected;  // none: the rule reads no digit
};

class StartVersionTest : public testing::TestWithParam<Case> {};

TEST_P(StartVersionTest, ReadsTheDecimalRule) {
  // Comparing whole optionals keeps a zero that was read apart from nothing read: "0" must give 0
  // and "-" must give nullopt, so a parser answering 0 to both fails here.
  EXPECT_EQ(ParseStartVersion(GetParam().text), GetParam().expected)
      << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartVersionTest,
    testing::Values(
        Case{"Plain", "35", 35}, Case{"LeadingBlanksAndPlus", "  +40", 40},
        Case{"Negative", "-3", -3}, Case{"TrailingLetters", "31abc", 31},
        // '0' is a digit read, which no sign or blank alone is
        Case{"Zero", "0", 0}, Case{"MinusZero", "-0", 0}, Case{"SignOnly", "-", std::nullopt},
        Case{"BlanksOnly", " \t", std::nullopt}, Case{"NoDigit", "abc", std::nullopt},
        Case{"Empty", "", std::nullopt}, Case{"BlankAfterMinus", "- 5", std::nullopt},
        Case{"BlankAfterPlus", "+ 5", std::nullopt}, Case{"HexPrefix", "0x20", 0},
        Case{"EveryKindOfBlank", " \t\n\v\f\r52", 52}, Case{"LeadingZeros", "0052", 52},
        Case{"TwoMinuses", "--5", std::nullopt}, Case{"PlusThenMinus", "+-5", std::nullopt},
        Case{"BlankBetweenNumbers", "5 6", 5},
        // a full-width digit is no digit
        Case{"FullWidthDigit", "\xef\xbc\x95", std::nullopt}, Case{"Int32Max", "2147483647", kMax},
        Case{"BeyondInt32Max", "2147483648", kMax},
        Case{"FarBeyondInt32Max", "99999999999999999999999", kMax},
        Case{"Int32Min", "-2147483648", kMin}, Case{"BelowInt32Min", "-2147483649", kMin},
        Case{"FarBelowInt32Min", "-99999999999999999999999", kMin},
        Case{"ManyLeadingZeros", "000000000000000000000000031", 31}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Null gives the same answer as text without a digit.
TEST(StartVersion, NullTextIsNoStartVersion) {
  EXPECT_EQ(ParseStartVersion(nullptr), std::nullopt);
}

}  // namespace

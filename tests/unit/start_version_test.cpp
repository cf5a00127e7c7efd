#include "driver/start_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Case {
  const char* text;
  std::int32_t expected;
};

class StartVersionTest : public testing::TestWithParam<Case> {};

TEST_P(StartVersionTest, ReadsTheDecimalRule) {
  EXPECT_EQ(ParseStartVersion(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartVersionTest,
    testing::Values(Case{"35", 35}, Case{"  +40", 40}, Case{"-3", -3}, Case{"31abc", 31},
                    Case{"abc", 0}, Case{"", 0}, Case{"- 5", 0}, Case{"+ 5", 0}, Case{"0x20", 0},
                    Case{" \t\n\v\f\r52", 52}, Case{"0052", 52}, Case{"--5", 0}, Case{"+-5", 0},
                    Case{"5 6", 5}, Case{"\xef\xbc\x95", 0},  // a full-width digit is no digit
                    Case{"2147483647", kMax}, Case{"2147483648", kMax},
                    Case{"99999999999999999999999", kMax}, Case{"-2147483648", kMin},
                    Case{"-2147483649", kMin}, Case{"-99999999999999999999999", kMin},
                    Case{"000000000000000000000000031", 31}));

TEST(StartVersion, NullTextIsZero) { EXPECT_EQ(ParseStartVersion(nullptr), 0); }

}  // namespace

// The SQLite library's conversion between GBK and UTF-8.
#include "halvodb/gbk_text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct Pair {
  const char* name;
  std::string gbk;
  std::string utf8;
};

class GbkTextPairs : public testing::TestWithParam<Pair> {};

TEST_P(GbkTextPairs, ConvertBothWays) {
  const Pair& pair = GetParam();
  std::string out;
  ASSERT_EQ(GbkToUtf8(pair.gbk.data(), pair.gbk.size(), &out), Conversion::kDone);
  EXPECT_EQ(out, pair.utf8);
  ASSERT_EQ(Utf8ToGbk(pair.utf8.data(), pair.utf8.size(), &out), Conversion::kDone);
  EXPECT_EQ(out, pair.gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkTextPairs,
    testing::Values(Pair{"Empty", "", ""}, Pair{"Ascii", "select 1;", "select 1;"},
                    Pair{"Chinese", "\xd0\xd0\xc7\xe9\xc5\xcc\xbf\xda",
                         "\xe8\xa1\x8c\xe6\x83\x85\xe7\x9b\x98\xe5\x8f\xa3"},
                    // The one-byte euro sign grows threefold, the most any byte does.
                    Pair{"Euro", "\x80", "\xe2\x82\xac"},
                    Pair{"EurosOnly", std::string(64, '\x80'),
                         [] {
                           std::string euros;
                           for (int i = 0; i < 64; ++i) euros += "\xe2\x82\xac";
                           return euros;
                         }()},
                    Pair{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<Pair>& test) { return test.param.name; });

TEST(GbkText, InvalidInputFails) {
  std::string out;
  EXPECT_EQ(GbkToUtf8("\x81", 1, &out), Conversion::kInvalidText);      // a lead byte alone
  EXPECT_EQ(GbkToUtf8("\xff\xff", 2, &out), Conversion::kInvalidText);  // no such character
  EXPECT_EQ(Utf8ToGbk("\xe2\x82", 2, &out), Conversion::kInvalidText);  // a cut sequence
  EXPECT_EQ(Utf8ToGbk("\xf0\x9f\x98\x80", 4, &out),
            Conversion::kInvalidText);  // an emoji GBK lacks
}

// With no file descriptor left, the system cannot load its GBK converter:
// said apart from a text that does not convert.
bool NoConverterWithNoDescriptorLeft() {
  const int lowest_free = dup(0);
  close(lowest_free);
  const rlimit none_left = {static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
  setrlimit(RLIMIT_NOFILE, &none_left);
  std::string out;
  return GbkToUtf8("a", 1, &out) == Conversion::kNoConverter &&
         Utf8ToGbk("a", 1, &out) == Conversion::kNoConverter;
}

// In a fresh process: the converters are opened once per process and kept.
TEST(GbkTextDeathTest, ConverterThatCannotBeOpenedIsSaidApart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(NoConverterWithNoDescriptorLeft() ? 0 : 1), testing::ExitedWithCode(0),
              "");
}

}  // namespace

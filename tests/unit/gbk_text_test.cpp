// The SQLite library's conversion between GBK and UTF-8.
#include "halvodb/gbk_text.h"

#include <gtest/gtest.h>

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
  ASSERT_TRUE(GbkToUtf8(pair.gbk.data(), pair.gbk.size(), &out));
  EXPECT_EQ(out, pair.utf8);
  ASSERT_TRUE(Utf8ToGbk(pair.utf8.data(), pair.utf8.size(), &out));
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
    [](const testing::TestParamInfo<Pair>& info) { return info.param.name; });

TEST(GbkText, InvalidInputFails) {
  std::string out;
  EXPECT_FALSE(GbkToUtf8("\x81", 1, &out));              // a lead byte alone
  EXPECT_FALSE(GbkToUtf8("\xff\xff", 2, &out));          // no such character
  EXPECT_FALSE(Utf8ToGbk("\xe2\x82", 2, &out));          // a cut sequence
  EXPECT_FALSE(Utf8ToGbk("\xf0\x9f\x98\x80", 4, &out));  // an emoji GBK lacks
}

}  // namespace

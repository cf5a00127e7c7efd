// The SQLite library's conversion between GBK and UTF-8, alike on every
// system: glibc's iconv on Linux, code page 936 on Windows.
#include "gbk/gbk_text.h"

#include <gtest/gtest.h>

#include <cstdint>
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
                    Pair{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                    // Where GBK and GB 2312 tables are known to part.
                    Pair{"Dashes", "\xa1\xaa\xa8\x44", "\xe2\x80\x94\xe2\x80\x95"},
                    Pair{"MiddleDot", "\xa1\xa4", "\xc2\xb7"}),
    [](const testing::TestParamInfo<Pair>& test) { return test.param.name; });

TEST(GbkText, InvalidInputFails) {
  std::string out;
  EXPECT_EQ(GbkToUtf8("\x81", 1, &out), Conversion::kInvalidText);      // a lead byte alone
  EXPECT_EQ(GbkToUtf8("\xff\xff", 2, &out), Conversion::kInvalidText);  // no such character
  EXPECT_EQ(GbkToUtf8("\xff", 1, &out), Conversion::kInvalidText);
  EXPECT_EQ(GbkToUtf8("\x81\x7f", 2, &out), Conversion::kInvalidText);  // no such trail byte
  EXPECT_EQ(Utf8ToGbk("\xe2\x82", 2, &out), Conversion::kInvalidText);  // a cut sequence
  EXPECT_EQ(Utf8ToGbk("\xf0\x9f\x98\x80", 4, &out),
            Conversion::kInvalidText);                                      // an emoji GBK lacks
  EXPECT_EQ(Utf8ToGbk("\x80", 1, &out), Conversion::kInvalidText);          // a trail byte alone
  EXPECT_EQ(Utf8ToGbk("\xc0\xaf", 2, &out), Conversion::kInvalidText);      // an overlong '/'
  EXPECT_EQ(Utf8ToGbk("\xed\xa0\x80", 3, &out), Conversion::kInvalidText);  // a surrogate
  EXPECT_EQ(Utf8ToGbk("\xf4\x90\x80\x80", 4, &out), Conversion::kInvalidText);  // past U+10FFFF
  EXPECT_EQ(Utf8ToGbk("\xfe", 1, &out), Conversion::kInvalidText);
  EXPECT_EQ(Utf8ToGbk("\xef\xbf\xbf", 3, &out), Conversion::kInvalidText);  // U+FFFF
}

// Where code page 936 and glibc's GBK part, the conversion takes glibc's side
// on both systems. Code page 936 reads the cells of GBK's user-defined areas
// (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and those that GBK leaves empty as
// characters of Unicode's Private Use Area, and writes those back; glibc has
// none of them.
TEST(GbkText, CellsThatGlibcLeavesEmptyAreRefusedBothWays) {
  const char* const cells[] = {"\xaa\xa1", "\xaf\xfe", "\xf8\xa1", "\xfe\xfe", "\xa1\x40",
                               "\xa7\xa0", "\xa2\xab", "\xa6\xf3", "\xd7\xfa", "\xfe\x50"};
  std::string out;
  for (const char* cell : cells) {
    EXPECT_EQ(GbkToUtf8(cell, 2, &out), Conversion::kInvalidText) << cell;
  }
  // U+E000, U+E4C6, U+E864, U+F8F5 and U+F8FF: the Private Use Area.
  const char* const private_use[] = {"\xee\x80\x80", "\xee\x93\x86", "\xee\xa1\xa4", "\xef\xa3\xb5",
                                     "\xef\xa3\xbf"};
  for (const char* character : private_use) {
    EXPECT_EQ(Utf8ToGbk(character, 3, &out), Conversion::kInvalidText) << character;
  }
}

// glibc drops Unicode's tag characters (U+E0000 to U+E007F) on the way to
// GBK, which code page 936 cannot write at all: refused on both systems, so
// that no text comes back shortened.
TEST(GbkText, TagCharactersAreRefusedOnTheWayToGbk) {
  const std::string tagged =
      "a\xf3\xa0\x80\x80"
      "b\xf3\xa0\x80\x81\xf3\xa0\x81\xbf"
      "c";
  std::string out;
  EXPECT_EQ(Utf8ToGbk(tagged.data(), tagged.size(), &out), Conversion::kInvalidText);
  EXPECT_EQ(Utf8ToGbk("\xf3\xa0\x80\x81", 4, &out), Conversion::kInvalidText);
  EXPECT_EQ(Utf8ToGbk("\xf3\xa0\x80\xa0/", 5, &out), Conversion::kInvalidText);
  EXPECT_EQ(Utf8ToGbk("\xf3\xa0\x82\x80", 4, &out), Conversion::kInvalidText);  // U+E0080
}

// FNV-1a over what each input gives: whether it converts and its bytes.
class Digest {
 public:
  void Add(const std::string& in, Conversion conversion, const std::string& out) {
    Bytes(in);
    Byte(static_cast<unsigned char>(conversion));
    if (conversion == Conversion::kDone) {
      Bytes(out);
    }
    Byte(0xff);
  }
  std::uint64_t value() const { return value_; }

 private:
  void Byte(unsigned char byte) { value_ = (value_ ^ byte) * 0x100000001b3u; }
  void Bytes(const std::string& bytes) {
    for (const char c : bytes) {
      Byte(static_cast<unsigned char>(c));
    }
  }
  std::uint64_t value_ = 0xcbf29ce484222325u;
};

std::string Utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

// Every text of one byte and every two-byte text that starts with a lead
// byte converts to UTF-8 alike on both systems: one digest of every result,
// taken from glibc's iconv.
TEST(GbkText, EveryOneAndTwoByteTextReadsAsGlibcReadsIt) {
  Digest digest;
  std::string out;
  int done = 0;
  for (int first = 0; first <= 0xff; ++first) {
    const std::string in(1, static_cast<char>(first));
    const Conversion conversion = GbkToUtf8(in.data(), in.size(), &out);
    done += conversion == Conversion::kDone;
    digest.Add(in, conversion, out);
  }
  for (int lead = 0x81; lead <= 0xfe; ++lead) {
    for (int trail = 0; trail <= 0xff; ++trail) {
      const std::string in = {static_cast<char>(lead), static_cast<char>(trail)};
      const Conversion conversion = GbkToUtf8(in.data(), in.size(), &out);
      done += conversion == Conversion::kDone;
      digest.Add(in, conversion, out);
    }
  }
  EXPECT_EQ(done, 129 + 21791);
  EXPECT_EQ(digest.value(), 14275244384724932354u);
}

// Every character of Unicode converts to GBK alike on both systems.
TEST(GbkText, EveryCharacterWritesAsGlibcWritesIt) {
  Digest digest;
  std::string out;
  int done = 0;
  for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) {
      continue;
    }
    const std::string in = Utf8(c);
    const Conversion conversion = Utf8ToGbk(in.data(), in.size(), &out);
    done += conversion == Conversion::kDone;
    digest.Add(in, conversion, out);
  }
  EXPECT_EQ(done, 22048 - 128);  // the tag characters refused
  EXPECT_EQ(digest.value(), 17148692954288362309u);
}

}  // namespace

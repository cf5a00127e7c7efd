// The conversion by code page 936 parts from the system's own code page 936
// exactly where glibc's GBK does, and nowhere else.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gbk/gbk_text.h"

namespace {

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

bool In(const std::vector<Range>& ranges, std::uint32_t value) {
  for (const Range& range : ranges) {
    if (value >= range.first && value <= range.last) {
      return true;
    }
  }
  return false;
}

// The two-byte cells that code page 936, as Wine has it, reads as characters
// of the Private Use Area and glibc's GBK refuses: the user-defined areas
// (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and the cells that GBK leaves empty.
const std::vector<Range> kPrivateUseCells = {
    {0xa140, 0xa17e}, {0xa180, 0xa1a0}, {0xa240, 0xa27e}, {0xa280, 0xa2a0}, {0xa2ab, 0xa2b0},
    {0xa2e3, 0xa2e4}, {0xa2ef, 0xa2f0}, {0xa2fd, 0xa2fe}, {0xa340, 0xa37e}, {0xa380, 0xa3a0},
    {0xa440, 0xa47e}, {0xa480, 0xa4a0}, {0xa4f4, 0xa4fe}, {0xa540, 0xa57e}, {0xa580, 0xa5a0},
    {0xa5f7, 0xa5fe}, {0xa640, 0xa67e}, {0xa680, 0xa6a0}, {0xa6b9, 0xa6c0}, {0xa6d9, 0xa6df},
    {0xa6ec, 0xa6ed}, {0xa6f3, 0xa6f3}, {0xa6f6, 0xa6fe}, {0xa740, 0xa77e}, {0xa780, 0xa7a0},
    {0xa7c2, 0xa7d0}, {0xa7f2, 0xa7fe}, {0xa896, 0xa8a0}, {0xa8bc, 0xa8bc}, {0xa8bf, 0xa8bf},
    {0xa8c1, 0xa8c4}, {0xa8ea, 0xa8fe}, {0xa958, 0xa958}, {0xa95b, 0xa95b}, {0xa95d, 0xa95f},
    {0xa989, 0xa995}, {0xa997, 0xa9a3}, {0xa9f0, 0xa9fe}, {0xaaa1, 0xaafe}, {0xaba1, 0xabfe},
    {0xaca1, 0xacfe}, {0xada1, 0xadfe}, {0xaea1, 0xaefe}, {0xafa1, 0xaffe}, {0xd7fa, 0xd7fe},
    {0xf8a1, 0xf8fe}, {0xf9a1, 0xf9fe}, {0xfaa1, 0xfafe}, {0xfba1, 0xfbfe}, {0xfca1, 0xfcfe},
    {0xfda1, 0xfdfe}, {0xfe50, 0xfe7e}, {0xfe80, 0xfefe}};

// What the system's code page 936 alone makes of `in`, as UTF-8; nothing when
// it refuses it.
std::optional<std::string> SystemReads(const std::string& in) {
  wchar_t wide[4];
  const int count = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in.data(),
                                        static_cast<int>(in.size()), wide, 4);
  if (count <= 0) {
    return std::nullopt;
  }
  char utf8[16];
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, count, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(bytes));
}

TEST(GbkTextWin32, ReadsAsTheSystemDoesButForTheCellsOfThePrivateUseArea) {
  std::string out;
  int parted = 0;
  for (std::uint32_t code = 0; code <= 0xfeff; ++code) {
    if (code > 0xff && (code >> 8) < 0x81) {
      continue;  // two bytes that do not start with a lead byte
    }
    const std::string in =
        code <= 0xff ? std::string(1, static_cast<char>(code))
                     : std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    const std::optional<std::string> system = SystemReads(in);
    const Conversion conversion = GbkToUtf8(in.data(), in.size(), &out);
    if (code > 0xff && In(kPrivateUseCells, code)) {
      ++parted;
      ASSERT_TRUE(system.has_value()) << std::hex << code;
      EXPECT_EQ(system->substr(0, 1), "\xee") << std::hex << code;  // U+E000 to U+EFFF
      EXPECT_EQ(conversion, Conversion::kInvalidText) << std::hex << code;
    } else if (!system) {
      EXPECT_EQ(conversion, Conversion::kInvalidText) << std::hex << code;
    } else {
      ASSERT_EQ(conversion, Conversion::kDone) << std::hex << code;
      EXPECT_EQ(out, *system) << std::hex << code;
    }
  }
  EXPECT_EQ(parted, 2149);
}

// What the system's code page 936 alone writes for `c`; nothing when it has
// no bytes for it.
std::optional<std::string> SystemWrites(std::uint32_t c) {
  wchar_t wide[2];
  int count = 1;
  if (c < 0x10000) {
    wide[0] = static_cast<wchar_t>(c);
  } else {
    wide[0] = static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    count = 2;
  }
  char bytes[8];
  BOOL defaulted = FALSE;
  const int written = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, count, bytes,
                                          sizeof bytes, nullptr, &defaulted);
  if (written <= 0 || defaulted) {
    return std::nullopt;
  }
  return std::string(bytes, static_cast<std::size_t>(written));
}

std::string Utf16ToUtf8(std::uint32_t c) {
  wchar_t wide[2] = {static_cast<wchar_t>(c), 0};
  int count = 1;
  if (c >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    count = 2;
  }
  char utf8[8];
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, count, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(bytes));
}

TEST(GbkTextWin32, WritesAsTheSystemDoesButForThePrivateUseAreaAndTheTags) {
  std::string out;
  int written_by_the_system_only = 0;
  for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) {
      continue;
    }
    const std::string in = Utf16ToUtf8(c);
    const std::optional<std::string> system = SystemWrites(c);
    const Conversion conversion = Utf8ToGbk(in.data(), in.size(), &out);
    if (c >= 0xe0000 && c <= 0xe007f) {
      EXPECT_FALSE(system.has_value()) << std::hex << c;
      EXPECT_EQ(conversion, Conversion::kInvalidText) << std::hex << c;
    } else if (c >= 0xe000 && c <= 0xf8ff) {
      written_by_the_system_only += system.has_value();
      EXPECT_EQ(conversion, Conversion::kInvalidText) << std::hex << c;
    } else if (!system) {
      EXPECT_EQ(conversion, Conversion::kInvalidText) << std::hex << c;
    } else {
      ASSERT_EQ(conversion, Conversion::kDone) << std::hex << c;
      EXPECT_EQ(out, *system) << std::hex << c;
    }
  }
  // U+E000 to U+E864, the cells above read back, and U+F8F5, written as 0xff.
  EXPECT_EQ(written_by_the_system_only, 2149 + 1);
}

}  // namespace

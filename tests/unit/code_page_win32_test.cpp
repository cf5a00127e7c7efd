// A path from the system in the screen's code page, through Windows' own
// conversion: what a code page lacks shows as its default character, never
// as raw UTF-8 nor as a character that only looks like it.
#include "messages/code_page_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CodePageCase {
  const char* name;
  std::string path;  // UTF-8
  unsigned code_page;
  std::string shown;
};

class PathInCodePageCase : public testing::TestWithParam<CodePageCase> {};

TEST_P(PathInCodePageCase, ShowsThePathInTheCodePage) {
  EXPECT_EQ(PathInCodePage(GetParam().path, GetParam().code_page), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, PathInCodePageCase,
    testing::Values(CodePageCase{"ChineseInGbk", u8"D:\\交易", 936, "D:\\\xbd\xbb\xd2\xd7"},
                    CodePageCase{"ChineseInUtf8", u8"D:\\交易", 65001, u8"D:\\交易"},
                    CodePageCase{"ChineseInWestern", u8"D:\\交易\\work", 1252, "D:\\??\\work"},
                    CodePageCase{"ChineseInOem", u8"D:\\交易", 437, "D:\\??"},
                    CodePageCase{"LatinInWestern", u8"C:\\Café", 1252, "C:\\Caf\xe9"},
                    CodePageCase{"LatinInOem", u8"C:\\Café", 437, "C:\\Caf\x82"},
                    // Best fit would show "a", another name.
                    CodePageCase{"NoBestFit", u8"C:\\ā", 1252, "C:\\?"},
                    CodePageCase{"NoSuchCodePage", u8"D:\\交易é", 12345, "D:\\???"},
                    CodePageCase{"Empty", "", 1252, ""}),
    [](const testing::TestParamInfo<CodePageCase>& test) { return std::string(test.param.name); });

}  // namespace

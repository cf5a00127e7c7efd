// The desk's language and its screen's character set, from what the system
// says: the locale's names on POSIX, the user's interface language and the
// code page on Windows. Built on every system, as the rules are plain data.
#include "messages/desk.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

// A variable missing from the map is one that is not set, which differs from one set to "". No
// value in `screen` stands for a character set other than the two that the desk can write Chinese
// in.
struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> variables;
  bool chinese_interface;
  std::optional<Charset> screen;
};

class PosixDesk : public testing::TestWithParam<LocaleCase> {};

TEST_P(PosixDesk, ReadsTheLanguageAndTheCharacterSetFromTheLocaleNames) {
  const std::map<std::string, std::string>& variables = GetParam().variables;
  // Takes the place of getenv, with nullptr for a name not set, so that the test neither reads nor
  // changes the real environment. The pointers lead into the parameter's own map, which outlives
  // the call.
  const DeskSettings settings = PosixDeskSettings([&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
  EXPECT_EQ(settings.chinese_interface, GetParam().chinese_interface);
  EXPECT_EQ(settings.screen, GetParam().screen);
}

constexpr auto kUtf8 = Charset::kUtf8;
constexpr auto kGbk = Charset::kGbk;
// Typed as nullopt itself, so that it can both fill an optional and be compared with one.
constexpr std::nullopt_t kNone = std::nullopt;

// Language and character set are found apart, each from the first variable set in its own order.
// With LC_CTYPE "C" and LANG "zh_CN.UTF-8" the language comes from LANG and is Chinese, while the
// character set comes from LC_CTYPE and is none. The spelling of a codeset varies: "UTF-8" and
// "utf8" are one, and "gb2312", "euc-cn" and "GB18030" all count as GBK. Without a codeset the
// territory decides: zh_CN and zh_SG give GBK, zh_TW none.
INSTANTIATE_TEST_SUITE_P(
    Locales, PosixDesk,
    testing::Values(
        LocaleCase{"NothingSet", {}, false, kNone},
        LocaleCase{"ChineseUtf8", {{"LANG", "zh_CN.UTF-8"}}, true, kUtf8},
        LocaleCase{"ChineseGbk", {{"LANG", "zh_CN.GBK"}}, true, kGbk},
        LocaleCase{"ChineseGb18030", {{"LANG", "zh_CN.GB18030"}}, true, kGbk},
        LocaleCase{"ChineseGb2312", {{"LANG", "zh_CN.gb2312"}}, true, kGbk},
        LocaleCase{"ChineseEucCn", {{"LANG", "zh_CN.euc-cn"}}, true, kGbk},
        LocaleCase{"ChineseUtf8AsGlibcNamesIt", {{"LANG", "zh_CN.utf8"}}, true, kUtf8},
        LocaleCase{"ChineseWithoutCodesetIsGb2312", {{"LANG", "zh_CN"}}, true, kGbk},
        LocaleCase{"SingaporeWithoutCodesetIsGb2312", {{"LANG", "zh_SG"}}, true, kGbk},
        LocaleCase{"TaiwanWithoutCodesetIsBig5", {{"LANG", "zh_TW"}}, true, kNone},
        LocaleCase{"TaiwanBig5", {{"LANG", "zh_TW.BIG5"}}, true, kNone},
        LocaleCase{"TaiwanUtf8", {{"LANG", "zh_TW.UTF-8"}}, true, kUtf8},
        LocaleCase{"ModifierAfterTheCodeset", {{"LANG", "zh_CN.UTF-8@stroke"}}, true, kUtf8},
        LocaleCase{"English", {{"LANG", "en_US.UTF-8"}}, false, kUtf8},
        LocaleCase{"C", {{"LANG", "C"}}, false, kNone},
        LocaleCase{"CUtf8", {{"LANG", "C.UTF-8"}}, false, kUtf8},
        LocaleCase{"Latin1", {{"LANG", "en_US.ISO-8859-1"}}, false, kNone},
        // LC_ALL rules both; LC_MESSAGES the language, LC_CTYPE the character set.
        LocaleCase{"LcAllOverAll",
                   {{"LC_ALL", "C"}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
                   false,
                   kNone},
        LocaleCase{"LcMessagesOverLang",
                   {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}},
                   true,
                   kUtf8},
        LocaleCase{"LcMessagesEnglishOverLang",
                   {{"LC_MESSAGES", "C"}, {"LANG", "zh_CN.UTF-8"}},
                   false,
                   kUtf8},
        LocaleCase{"LcCtypeOverLang", {{"LC_CTYPE", "C"}, {"LANG", "zh_CN.UTF-8"}}, true, kNone},
        LocaleCase{"LcCtypeGbk", {{"LC_CTYPE", "zh_CN.GBK"}, {"LANG", "zh_CN.UTF-8"}}, true, kGbk},
        // A variable set to nothing counts as not set.
        LocaleCase{"EmptyLcAll", {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, true, kUtf8},
        LocaleCase{
            "EmptyEverywhere", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}}, false, kNone}),
    [](const testing::TestParamInfo<LocaleCase>& test) { return std::string(test.param.name); });

TEST(WindowsDesk, ShowsChineseUnderTheGbkAndUtf8CodePagesOnly) {
  EXPECT_EQ(ChineseCharsetOfCodePage(936), kGbk);
  EXPECT_EQ(ChineseCharsetOfCodePage(65001), kUtf8);
  // Other Chinese code pages are among these: 950 is Big5 and 54936 is GB18030, which gets nothing
  // here although a locale that names it counts as GBK.
  for (const unsigned other : {0u, 437u, 850u, 950u, 1252u, 54936u, 65000u}) {
    EXPECT_EQ(ChineseCharsetOfCodePage(other), kNone) << other;
  }
}

// The second argument tells whether there is a GBK converter. Chinese needs all three: the user's
// wish, a screen with a known Chinese character set, and the converter. When one is missing the
// desk turns to English, even on a UTF-8 screen.
TEST(Desk, IsChineseOnlyWhenAskedForAndTheScreenAndTheRecordCanHoldIt) {
  const Desk chinese = DeskOf(DeskSettings{true, kGbk}, true);
  EXPECT_EQ(chinese.language, Language::kChinese);
  EXPECT_EQ(chinese.screen, kGbk);
  EXPECT_EQ(DeskOf(DeskSettings{true, kUtf8}, true).screen, kUtf8);
  EXPECT_EQ(DeskOf(DeskSettings{true, kNone}, true).language, Language::kEnglish);
  EXPECT_EQ(DeskOf(DeskSettings{false, kUtf8}, true).language, Language::kEnglish);
  // No GBK converter: the record could not hold the screen's Chinese.
  EXPECT_EQ(DeskOf(DeskSettings{true, kUtf8}, false).language, Language::kEnglish);
}

struct PathCase {
  const char* name;
  std::string path;  // UTF-8
  std::string gbk;
};

class PathInGbkCase : public testing::TestWithParam<PathCase> {};

// What GBK lacks shows as the system's "?", one for each character, and the
// rest of the path stays whole and readable around it.
TEST_P(PathInGbkCase, WritesEachCharacterInGbkOrAsAQuestionMark) {
  EXPECT_EQ(PathInGbk(GetParam().path), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathInGbkCase,
    testing::Values(PathCase{"Ascii", "C:\\Client 6.8\\work", "C:\\Client 6.8\\work"},
                    PathCase{"Chinese", u8"D:\\交易客户端",
                             "D:\\\xbd\xbb\xd2\xd7\xbf\xcd\xbb\xa7\xb6\xcb"},
                    PathCase{"LatinThatGbkHolds", u8"C:\\é", "C:\\\xa8\xa6"},
                    PathCase{"ThaiAndAnEmoji", u8"D:\\กx😀", "D:\\?x?"},
                    PathCase{"PrivateUseArea", u8"a\ue000b", "a?b"},
                    PathCase{"TagCharacter", u8"a\U000E0041b", "a?b"},
                    PathCase{"ByteOfNoCharacter",
                             "a\xff\x80"
                             "b",
                             "a??b"},
                    PathCase{"CharacterCutShort", "a\xe4\xba", "a??"},
                    PathCase{"CharacterCutShortBeforeAnother", u8"\xe4\xba交", "??\xbd\xbb"},
                    PathCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

// A writer whose work can be seen: the brackets show which parts went through it, and how often.
std::string Marked(const std::string& path) { return "<" + path + ">"; }

// The bytes from outside stay as they came; only the system's paths, in a
// message's part or on their own, go through the place's writer.
TEST(DeskText, WritesItsPathsAsThePlaceWritesThemAndKeepsOtherBytes) {
  const DeskText text = DeskText(Msg::kInContext, {{"context", DeskText::Path(u8"D:\\交易")},
                                                   {"reason", u8"拒绝访问"}}) +
                        DeskText::Path("x");
  for (const Charset charset : {Charset::kUtf8, Charset::kGbk}) {
    for (const Language language : {Language::kEnglish, Language::kChinese}) {
      const std::string written = text.In(language, charset, Marked);
      // Eleven bytes: "<", three for D:\, three for each of the two characters in UTF-8, and ">".
      // The length holds under GBK too, as Marked converts nothing.
      EXPECT_EQ(written.substr(0, 11), u8"<D:\\交易>");
      // The reason was given as plain text, so its UTF-8 bytes stay as they are even when the
      // place is GBK.
      EXPECT_NE(written.find(u8"拒绝访问"), std::string::npos);
      EXPECT_EQ(written.substr(written.size() - 3), "<x>");
      // Without a writer the path comes out as it was given, nine bytes with no brackets.
      EXPECT_EQ(text.In(language, charset).substr(0, 9), u8"D:\\交易");
    }
  }
}

}  // namespace

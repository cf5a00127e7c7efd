// The table of the tool's own lines: every message in both languages with the
// same placeholders, and texts as they are put together and shown. This
// file's plain literals are GBK, as the record keeps the lines; u8 literals
// are UTF-8, as a UTF-8 screen shows them.
#include "messages/message_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gbk/gbk_text.h"
#include "messages/desk_text.h"

namespace {

constexpr std::size_t kCount = static_cast<std::size_t>(Msg::kCount);

// The message's number and its English, to name it in a failure.
std::string Named(std::size_t i) {
  return "message " + std::to_string(i) + ": " +
         (kMessages[i].english != nullptr ? kMessages[i].english : "(none)");
}

TEST(MessageTable, HoldsEachMessageAtItsPlace) {
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kMessages[i].id), i) << Named(i);
  }
}

TEST(MessageTable, HoldsEveryMessageInBothLanguages) {
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_NE(kMessages[i].english, nullptr) << Named(i);
    ASSERT_NE(kMessages[i].chinese, nullptr) << Named(i);
    EXPECT_STRNE(kMessages[i].english, "") << Named(i);
    EXPECT_STRNE(kMessages[i].chinese, "") << Named(i);
  }
}

TEST(MessageTable, GivesBothLanguagesTheSamePlaceholders) {
  for (std::size_t i = 0; i < kCount; ++i) {
    std::vector<std::string> english = PlaceholdersOf(kMessages[i].english);
    std::vector<std::string> chinese = PlaceholdersOf(kMessages[i].chinese);
    std::sort(english.begin(), english.end());
    std::sort(chinese.begin(), chinese.end());
    EXPECT_EQ(english, chinese) << Named(i);
  }
}

// A brace that is no placeholder would be shown as it is, or a placeholder
// misspelt, such as "{Name}" or "{name", would never be filled in.
TEST(MessageTable, HoldsBracesOnlyInPlaceholders) {
  for (std::size_t i = 0; i < kCount; ++i) {
    for (const char* text : {kMessages[i].english, kMessages[i].chinese}) {
      std::string rest = text;
      for (const std::string& name : PlaceholdersOf(text)) {
        rest.erase(rest.find("{" + name + "}"), name.size() + 2);
      }
      EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << Named(i) << "\n" << text;
    }
  }
}

// English goes out unconverted, the same bytes under every code page.
TEST(MessageTable, WritesEnglishInPrintableAscii) {
  for (std::size_t i = 0; i < kCount; ++i) {
    for (const char* c = kMessages[i].english; *c != '\0'; ++c) {
      EXPECT_TRUE((*c >= ' ' && *c <= '~') || *c == '\n') << Named(i);
    }
  }
}

// Chinese, not English copied into its place, and every character of it in GBK,
// in which the record and a Chinese console take it.
TEST(MessageTable, WritesChineseThatGbkHolds) {
  for (std::size_t i = 0; i < kCount; ++i) {
    const char* chinese = kMessages[i].chinese;
    EXPECT_NE(std::strcmp(chinese, kMessages[i].english), 0) << Named(i);
    EXPECT_TRUE(std::any_of(chinese, chinese + std::strlen(chinese), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    })) << Named(i);
    std::string gbk;
    EXPECT_EQ(Utf8ToGbk(chinese, std::strlen(chinese), &gbk), Conversion::kDone) << Named(i);
  }
}

// One set of words on every desk, as Windows says them: 还原 for a database
// put back, 备份 for the copies; never the words they replaced.
TEST(MessageTable, SaysPutBackAndCopiesInWindowsWords) {
  for (std::size_t i = 0; i < kCount; ++i) {
    for (const char* other : {u8"副本", u8"放回", u8"恢复"}) {
      EXPECT_EQ(std::strstr(kMessages[i].chinese, other), nullptr) << Named(i) << "\n" << other;
    }
  }
}

TEST(DeskText, FillsPlaceholdersWithTextsBytesAndNumbersInEitherLanguage) {
  const DeskText text(Msg::kNoGuard,
                      {{"reason", DeskText(Msg::kInContext, {{"context", "dbupgrade.lock"},
                                                             {"reason", "Permission denied"}})}});
  EXPECT_EQ(text.English(),
            "dbupgrade: cannot guard this folder against a second copy (dbupgrade.lock: "
            "Permission denied); nothing was done\n");
  EXPECT_EQ(text.In(Language::kChinese, Charset::kUtf8),
            u8"dbupgrade：无法防止另一个 dbupgrade 同时在这个文件夹里运行（dbupgrade.lock："
            u8"Permission denied）；什么都没有做\n");
  EXPECT_EQ(text.In(Language::kChinese, Charset::kGbk),
            "dbupgrade：无法防止另一个 dbupgrade 同时在这个文件夹里运行（dbupgrade.lock："
            "Permission denied）；什么都没有做\n");
  EXPECT_EQ(DeskText(Msg::kStep, {{"step", -2147483647 - 1}}).English(), "step -2147483648");
}

// A path or the system's words in the desk's code page, or bytes that are no
// text at all, are never converted: only the table's words are.
TEST(DeskText, KeepsTheBytesFromOutsideAsTheyCame) {
  const std::string bytes = "\xb2\xbb\xd5\xfd\xc8\xb7\xff\x80";
  for (const Charset charset : {Charset::kUtf8, Charset::kGbk}) {
    for (const Language language : {Language::kEnglish, Language::kChinese}) {
      const std::string shown =
          DeskText(Msg::kInContext, {{"context", bytes}, {"reason", bytes}}).In(language, charset);
      EXPECT_EQ(shown.substr(0, bytes.size()), bytes);
      EXPECT_EQ(shown.substr(shown.size() - bytes.size()), bytes);
    }
  }
}

TEST(DeskText, PutsTextsTogetherInOrder) {
  DeskText text = DeskText::Bytes("\n") + DeskText(Msg::kBits, {{"bits", 32}});
  text += DeskText::Bytes("!");
  EXPECT_EQ(text.English(), "\n32-bit!");
  EXPECT_EQ(text.In(Language::kChinese, Charset::kGbk), "\n32 位!");
  EXPECT_TRUE(DeskText().empty());
  EXPECT_EQ(DeskText().In(Language::kChinese, Charset::kGbk), "");
}

// A part the caller forgot shows as its placeholder, so that the slip is seen
// in the tests of the line, never as a line cut short.
TEST(DeskText, ShowsAPlaceholderWithoutItsPartAsItIs) {
  EXPECT_EQ(DeskText(Msg::kTwoSteps, {{"first", 29}}).English(), "steps 29 and {last}");
}

TEST(DeskText, NamesThePlaceholdersOfAText) {
  EXPECT_EQ(PlaceholdersOf("{a} and {b_c}, {a}; {} {B} {d"),
            (std::vector<std::string>{"a", "b_c", "a"}));
}

}  // namespace

// The one error type of the platform layers, as messages show it.
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 2 is "no such file" on both systems: ENOENT and ERROR_FILE_NOT_FOUND.
TEST(SystemError, TheSystemsWordsReadAsAClauseOfAMessage) {
  const std::string text = SystemErrorText(2);
  ASSERT_FALSE(text.empty());
  for (const char end : {'.', '\n', '\r', ' '}) {
    EXPECT_NE(text.back(), end) << text;
  }
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(SystemError, AReasonOfTheToolsOwnIsSaidAfterItsContext) {
  EXPECT_EQ(Describe(SystemError{"dbupgrade.log", 0, "not a regular file"}),
            "dbupgrade.log: not a regular file");
  EXPECT_EQ(Describe(SystemError{"", 0, "not a regular file"}), "not a regular file");
}

TEST(SystemError, TheSystemsFailureCarriesItsWordsAndTheirNumberInTheReason) {
  const SystemError error = SystemErrorOf("halvodb.dat", 2);
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.text, SystemErrorText(2));
  EXPECT_EQ(Reason(error).compare(0, error.text.size(), error.text), 0) << Reason(error);
  EXPECT_EQ(Describe(error), "halvodb.dat: " + Reason(error));
}

// The tool's own words in the desk's language, its English the same as the
// plain reason's; the system's words and the context as they came. This
// file's literals are GBK.
TEST(SystemError, TheToolsOwnWordsAreSaidInTheDesksLanguage) {
  const SystemError error =
      SystemErrorInWords("dbupgrade.log", 0, DeskText(Msg::kRecordNotReadToEnd));
  EXPECT_EQ(error.text, "it could not be read to its end");
  EXPECT_EQ(DescribeText(error).English(), Describe(error));
  EXPECT_EQ(DescribeText(error).In(Language::kChinese, Charset::kGbk),
            "dbupgrade.log：无法读到文件末尾");
  const SystemError system = SystemErrorOf("halvodb.dat", 2);
  EXPECT_EQ(DescribeText(system).English(), Describe(system));
  EXPECT_EQ(ReasonText(system).English(), Reason(system));
  EXPECT_EQ(DescribeText(system).In(Language::kChinese, Charset::kGbk),
            "halvodb.dat：" + ReasonText(system).In(Language::kChinese, Charset::kGbk));
}

}  // namespace

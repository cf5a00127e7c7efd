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

}  // namespace

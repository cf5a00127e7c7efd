#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  Request::Kind kind;
  bool has_start_version;
  std::int32_t start_version;
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, TellsHelpAndVersionWordsFromStartVersions) {
  const Case& c = GetParam();
  std::vector<const char*> argv = {"dbupgrade"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const Request request = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(request.kind, c.kind);
  EXPECT_EQ(request.start_version.has_value(), c.has_start_version);
  if (c.has_start_version) {
    EXPECT_EQ(request.start_version, c.start_version);
  }
}

using R = Request;
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        Case{"None", {}, R::kUpgrade, false, 0},
        Case{"LongHelp", {"--help"}, R::kHelp, false, 0},
        Case{"ShortHelp", {"-h"}, R::kHelp, false, 0},
        Case{"QuestionMark", {"-?"}, R::kHelp, false, 0},
        Case{"WindowsHelp", {"/?"}, R::kHelp, false, 0},
        Case{"Version", {"--version"}, R::kVersion, false, 0},
        // Only the exact words: anything else keeps the decimal rule.
        Case{"HelpInCapitals", {"--HELP"}, R::kUpgrade, true, 0},
        Case{"HelpWithBlank", {" -h"}, R::kUpgrade, true, 0},
        Case{"ShortVersion", {"-v"}, R::kUpgrade, true, 0},
        Case{"Number", {"35"}, R::kUpgrade, true, 35},
        Case{"Negative", {"-3"}, R::kUpgrade, true, -3},
        Case{"DigitsThenLetters", {"31abc"}, R::kUpgrade, true, 31},
        Case{"Letters", {"abc"}, R::kUpgrade, true, 0},
        Case{"Empty", {""}, R::kUpgrade, true, 0},
        Case{"SignBlankDigit", {"- 5"}, R::kUpgrade, true, 0},
        // Two or more arguments are all ignored, help words too.
        Case{"HelpAndMore", {"--help", "x"}, R::kUpgrade, false, 0},
        Case{"TwoNumbers", {"35", "40"}, R::kUpgrade, false, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

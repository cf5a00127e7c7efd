/*
 * Checks how ReadCommandLine sorts a command line into an upgrade, help, version, status, restore
 * or a refusal. Each table row becomes one test, which puts a program name before the row's
 * arguments, calls the function and compares the kind, the start version and what was refused. The
 * rows cover a single argument as a word, as a number or as neither, and then two or more
 * arguments, where a word among them means refusal and anything else is ignored.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The limits that numbers past 32 bits are held to: 99999999999 reads as 2147483647 and
// -99999999999 as -2147483648.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One command line and the Request it must give. start_version counts only when has_start_version
// is set, so that a given 0 is told from no number at all.
struct Case {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  Request::Kind kind;
  bool has_start_version;
  std::int32_t start_version;
  // Counts from 0 after the program's name. A single refused argument leaves it at -1, which
  // stands for a null refused_word.
  int refused_word = -1;  // kRefused among two or more: which argument is the tool's word
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, TellsWordsStartVersionsAndRefusals) {
  const Case& c = GetParam();
  // The vector ends without the null pointer that main's argv has, so ReadCommandLine must stop at
  // the count it is given.
  std::vector<const char*> argv = {"dbupgrade"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const Request request = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(request.kind, c.kind);
  EXPECT_EQ(request.start_version.has_value(), c.has_start_version);
  // With no version expected, the row's 0 is only a filler and is not compared.
  if (c.has_start_version) {
    EXPECT_EQ(request.start_version, c.start_version);
  }
  // A refusal names the arguments themselves, as given, and the word among them.
  const std::vector<const char*> given(argv.begin() + 1, argv.end());
  // Both sides hold pointers, so this compares addresses: a refusal must hand back the argv
  // entries themselves, not copies of equal text. Any other kind must leave the list empty.
  EXPECT_EQ(request.refused, c.kind == Request::kRefused ? given : std::vector<const char*>{});
  // For {"35", "-V"} the row says 1, so given[1], which is argv[2], must be the word.
  EXPECT_EQ(request.refused_word,
            c.refused_word >= 0 ? given[static_cast<std::size_t>(c.refused_word)] : nullptr);
}

using R = Request;
// A number is read as far as its digits go: "31abc" gives 31, "0x20" stops at the x and gives 0,
// and "- 5" has no digit right after its sign and is refused. The words are not all alike: "-help"
// is help while "-status" is refused. With {"x", "/?", "--version"} the first word counts, so
// refused_word is 1. The lambda names each test after its row, and gtest wants those names unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        Case{"None", {}, R::kUpgrade, false, 0}, Case{"LongHelp", {"--help"}, R::kHelp, false, 0},
        Case{"ShortHelp", {"-h"}, R::kHelp, false, 0},
        Case{"QuestionMark", {"-?"}, R::kHelp, false, 0},
        Case{"WindowsHelp", {"/?"}, R::kHelp, false, 0},
        Case{"WindowsShortHelp", {"/h"}, R::kHelp, false, 0},
        Case{"WindowsLongHelp", {"/help"}, R::kHelp, false, 0},
        Case{"OneDashLongHelp", {"-help"}, R::kHelp, false, 0},
        Case{"TwoDashShortHelp", {"--h"}, R::kHelp, false, 0},
        Case{"TwoDashQuestionMark", {"--?"}, R::kHelp, false, 0},
        // Letter case does not matter in the words.
        Case{"HelpInCapitals", {"--HELP"}, R::kHelp, false, 0},
        Case{"HelpMixedCase", {"--hElP"}, R::kHelp, false, 0},
        Case{"WindowsHelpInCapitals", {"/H"}, R::kHelp, false, 0},
        Case{"Version", {"--version"}, R::kVersion, false, 0},
        Case{"WindowsVersion", {"/VERSION"}, R::kVersion, false, 0},
        Case{"ShortVersion", {"-v"}, R::kVersion, false, 0},
        Case{"ShortVersionInCapitals", {"-V"}, R::kVersion, false, 0},
        Case{"TwoDashShortVersion", {"--v"}, R::kVersion, false, 0},
        Case{"WindowsShortVersion", {"/v"}, R::kVersion, false, 0},
        Case{"OneDashLongVersion", {"-Version"}, R::kVersion, false, 0},
        Case{"Status", {"--status"}, R::kStatus, false, 0},
        Case{"WindowsStatus", {"/Status"}, R::kStatus, false, 0},
        Case{"Restore", {"--restore"}, R::kRestore, false, 0},
        Case{"WindowsRestoreInCapitals", {"/RESTORE"}, R::kRestore, false, 0},
        // Digits keep the decimal rule exactly.
        Case{"Number", {"35"}, R::kUpgrade, true, 35}, Case{"Zero", {"0"}, R::kUpgrade, true, 0},
        Case{"MinusZero", {"-0"}, R::kUpgrade, true, 0},
        Case{"Zeros", {"000"}, R::kUpgrade, true, 0},
        Case{"Negative", {"-3"}, R::kUpgrade, true, -3},
        Case{"DigitsThenLetters", {"31abc"}, R::kUpgrade, true, 31},
        Case{"HexReadsItsZero", {"0x20"}, R::kUpgrade, true, 0},
        Case{"ZeroThenLetters", {"0abc"}, R::kUpgrade, true, 0},
        Case{"BlanksAndPlus", {"  +40"}, R::kUpgrade, true, 40},
        Case{"TabThenZero", {"\t0"}, R::kUpgrade, true, 0},
        Case{"SaturatesHigh", {"99999999999"}, R::kUpgrade, true, kMax},
        Case{"SaturatesLow", {"-99999999999"}, R::kUpgrade, true, kMin},
        Case{"ZerosPastThirtyTwoBits", {"0000000000000000000000"}, R::kUpgrade, true, 0},
        // No digit where the rule looks for one: refused, never a run from 0.
        Case{"Letters", {"abc"}, R::kRefused, false, 0}, Case{"Empty", {""}, R::kRefused, false, 0},
        Case{"Blank", {" "}, R::kRefused, false, 0},
        Case{"SignBlankDigit", {"- 5"}, R::kRefused, false, 0},
        Case{"SignOnly", {"-"}, R::kRefused, false, 0},
        Case{"TwoDashes", {"--"}, R::kRefused, false, 0},
        Case{"TwoSigns", {"+-5"}, R::kRefused, false, 0},
        Case{"HelpWithBlank", {" --help"}, R::kRefused, false, 0},
        Case{"HelpWithValue", {"--help=x"}, R::kRefused, false, 0},
        Case{"ShortVersionWithMore", {"-vv"}, R::kRefused, false, 0},
        Case{"ShortenedVersion", {"--ver"}, R::kRefused, false, 0},
        Case{"BareHelp", {"help"}, R::kRefused, false, 0},
        Case{"OneDashStatus", {"-status"}, R::kRefused, false, 0},
        Case{"OneDashRestore", {"-restore"}, R::kRefused, false, 0},
        Case{"FullWidthDigit", {"\xef\xbc\x95"}, R::kRefused, false, 0},
        Case{"LetterThenDigits", {"x31"}, R::kRefused, false, 0},
        // Two or more arguments with a word of the tool's among them are
        // refused, whichever place it takes, the first word named.
        Case{"StatusAndMore", {"--status", "now"}, R::kRefused, false, 0, 0},
        Case{"HelpAndMore", {"--help", "me"}, R::kRefused, false, 0, 0},
        Case{"NumberThenShortVersion", {"35", "-V"}, R::kRefused, false, 0, 1},
        Case{"WordLast", {"a", "b", "/Status"}, R::kRefused, false, 0, 2},
        Case{"TwoWords", {"x", "/?", "--version"}, R::kRefused, false, 0, 1},
        Case{"RestoreAndMore", {"--restore", "31"}, R::kRefused, false, 0, 0},
        // Other pairs are all ignored: the run reads the version.
        Case{"LettersAndMore", {"abc", "def"}, R::kUpgrade, false, 0},
        Case{"TwoNumbers", {"35", "40"}, R::kUpgrade, false, 0},
        Case{"NearWordsAndMore", {"-status", "--help=x", "help"}, R::kUpgrade, false, 0}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

}  // namespace

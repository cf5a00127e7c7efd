// The result line on bytes alone: what a desk-management script reads.
#include "result/result_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every byte a batch file's `echo %line%` leaves alone, and no other.
bool HoldsOnlyTheAlphabet(const std::string& text) {
  for (const char c : text) {
    // Plain comparisons do not depend on the locale, and bytes above 0x7f fail them whether char
    // is signed or not. A blank and '=' are outside the alphabet, so a line must be split into
    // keys and values before it is checked. Empty text passes.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == ':' || c == '-';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// 2026-12-18 11:00:00 UTC.
constexpr std::time_t kStarted = 1797591600;

// A complete set of facts that the tests take a copy of and alter. The arbitrage failure count is
// left at its default, which the full line shows as arb_failed=0.
ResultFacts PutBackRun() {
  ResultFacts facts;
  facts.command = ResultCommand::kRun;
  facts.exit_status = 5;
  facts.reason = EndReason::kStampFailed;
  facts.started = kStarted;
  facts.process_id = 4242;
  facts.tool_version = "1.0";
  facts.bits = 64;
  facts.main.version = 28;
  facts.main.outcome = DatabaseOutcome::kPutBack;
  facts.main.failed_statements = 1;
  facts.arbitrage.version = 2;
  facts.arbitrage.outcome = DatabaseOutcome::kUpgraded;
  facts.counts_failures = true;
  facts.copies = "20261218-110000-4242";
  return facts;
}

TEST(ResultLine, GivesEachWordInItsPlace) {
  // The start and the process number together make the run word, while `copies` is a text of its
  // own. The line carries no line feed at its end.
  EXPECT_EQ(FormatResultLine(PutBackRun()),
            "dbupgrade-result v=1 command=run exit=5 reason=stamp-failed "
            "run=20261218T110000Z-4242 tool=1.0 bits=64 main=28:put-back arb=2:upgraded "
            "main_failed=1 arb_failed=0 copies=20261218-110000-4242");
}

TEST(ResultLine, LeavesOutTheCountsAndTheCopiesWhereThereAreNone) {
  ResultFacts facts = PutBackRun();
  facts.command = ResultCommand::kStatus;
  facts.exit_status = 3;
  facts.reason = EndReason::kUpgradeDue;
  // This alone removes both count words: main.failed_statements is still 1. The version reset
  // below is written as "none", so the word keeps its shape as none:upgrade.
  facts.counts_failures = false;
  facts.copies.clear();
  facts.main.version.reset();
  facts.main.outcome = DatabaseOutcome::kUpgrade;
  EXPECT_EQ(FormatResultLine(facts),
            "dbupgrade-result v=1 command=status exit=3 reason=upgrade-due "
            "run=20261218T110000Z-4242 tool=1.0 bits=64 main=none:upgrade arb=2:upgraded");
}

// What comes from outside the tool (a folder's name, a version string) may
// hold anything: none of it reaches the line as it is.
TEST(ResultValue, PutsNoByteOutsideTheAlphabetOnTheLine) {
  // Replacement goes byte by byte: the same two characters give six underscores in UTF-8 and four
  // in GBK. '=' is replaced as well, and empty text becomes "none" so that no key stands without a
  // value. The case with a NUL passes its length, 3 + 1 + 4 = 8, because the constructor would
  // otherwise stop at the NUL.
  const struct {
    std::string given;
    std::string written;
  } cases[] = {
      {"20261218-110000-4242", "20261218-110000-4242"},
      {"1.0_beta:2", "1.0_beta:2"},
      {"", "none"},
      {"a b", "a_b"},
      {"x>y<z|w&v^u%t!s", "x_y_z_w_v_u_t_s"},
      {"\"q\",'r'", "_q___r_"},
      {"C:\\desk\\db", "C:_desk_db"},
      {"\xe4\xba\xa4\xe6\x98\x93", "______"},  // 交易 in UTF-8
      {"\xbd\xbb\xd2\xd7", "____"},            // 交易 in GBK
      {"line\r\nfeed=x", "line__feed_x"},
      {std::string("nul\0byte", 8), "nul_byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultValue(c.given), c.written) << c.given;
  }
}

TEST(ResultLine, HoldsOnlyKeyValueWordsOfTheAlphabetWhateverItIsGiven) {
  ResultFacts facts = PutBackRun();
  facts.tool_version = "1.0 & del *.*";
  facts.copies = "%TEMP%\\\xe4\xba\xa4 >nul";
  // Negative numbers need no replacement, as '-' belongs to the alphabet.
  facts.process_id = -1;
  facts.main.version = -2147483647 - 1;
  const std::string line = FormatResultLine(facts);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  std::vector<std::string> words;
  std::string::size_type from = 0;
  // Each turn takes the text up to the next blank; the last word has none after it and is added
  // below the loop. Two blanks in a row would give an empty word, which then fails for want of
  // '='.
  for (std::string::size_type blank; (blank = line.find(' ', from)) != std::string::npos;
       from = blank + 1) {
    words.push_back(line.substr(from, blank - from));
  }
  words.push_back(line.substr(from));
  ASSERT_GT(words.size(), 1u);
  EXPECT_EQ(words[0], kResultMarker);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string::size_type equals = words[i].find('=');
    // Has to stop the test: npos + 1 wraps to 0, and the checks below would take the whole word
    // for the value.
    ASSERT_NE(equals, std::string::npos) << words[i];
    EXPECT_TRUE(HoldsOnlyTheAlphabet(words[i].substr(0, equals))) << words[i];
    EXPECT_FALSE(words[i].substr(equals + 1).empty()) << words[i];
    EXPECT_TRUE(HoldsOnlyTheAlphabet(words[i].substr(equals + 1))) << words[i];
  }
}

TEST(RunIdentity, IsTheStartInUtcAndTheProcess) {
  EXPECT_EQ(RunIdentity(kStarted, 4242), "20261218T110000Z-4242");
  // 59 seconds on stays within the same minute, 110059, and the process number is written without
  // padding.
  EXPECT_EQ(RunIdentity(kStarted + 59, 7), "20261218T110059Z-7");
}

// A key without its line in the table would be written as "unknown", and two
// keys of one word could not be told apart.
TEST(ResultWords, GivesEachKeyAWordOfItsOwnInTheAlphabet) {
  std::set<std::string> reasons;
  // Counts from 0 to the named last key, so a key placed after kCompanion is not reached until
  // this bound moves. The outcome loop below depends on kAwaitsChoice in the same way.
  for (int key = 0; key <= static_cast<int>(EndReason::kCompanion); ++key) {
    const std::string word = ReasonWord(static_cast<EndReason>(key));
    EXPECT_NE(word, "unknown") << key;
    EXPECT_TRUE(HoldsOnlyTheAlphabet(word)) << word;
    EXPECT_TRUE(reasons.insert(word).second) << word;
  }
  // A set of its own, because an outcome and a reason may share a word: they stand under different
  // keys of the line.
  std::set<std::string> outcomes;
  for (int key = 0; key <= static_cast<int>(DatabaseOutcome::kAwaitsChoice); ++key) {
    const std::string word = OutcomeWord(static_cast<DatabaseOutcome>(key));
    EXPECT_NE(word, "unknown") << key;
    EXPECT_TRUE(HoldsOnlyTheAlphabet(word)) << word;
    EXPECT_TRUE(outcomes.insert(word).second) << word;
  }
}

}  // namespace

// The result of a run, --restore or --status as one line of fixed ASCII that
// a desk-management script reads whatever the desk's language:
//   dbupgrade-result v=1 command=<c> exit=<n> reason=<word> run=<id> tool=<v>
//   bits=<32|64> main=<version>:<word> arb=<version>:<word> [main_failed=<n>
//   arb_failed=<n>] [copies=<folder>]
// Every value is of [A-Za-z0-9._:-] alone, so that a batch file's
// `echo %line%` neither redirects nor splits it. Words are only ever added to
// the line and to the tables of words (result_words.cpp): a script that meets
// one it does not know takes the result as needing a person.
#ifndef DBUPGRADE_RESULT_RESULT_LINE_H_
#define DBUPGRADE_RESULT_RESULT_LINE_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "result/result_words.h"

// The line's first word, and the version of its format.
constexpr char kResultMarker[] = "dbupgrade-result";
constexpr int kResultFormat = 1;

// The file in the tool's own folder that holds the last run's result line.
constexpr char kResultName[] = "result";

enum class ResultCommand { kRun, kStatus, kRestore };

// What the result says of one database.
struct ResultDatabase {
  // Its version before the run (the version now, for --status); none when
  // none was read.
  std::optional<std::int32_t> version;
  DatabaseOutcome outcome = DatabaseOutcome::kUntouched;
  std::uint64_t failed_statements = 0;
};

struct ResultFacts {
  ResultCommand command = ResultCommand::kRun;
  int exit_status = 0;
  EndReason reason = EndReason::kDone;
  std::time_t started = 0;  // the run's start, which names it with `process_id`
  long process_id = 0;
  std::string tool_version;
  int bits = 0;
  ResultDatabase main;
  ResultDatabase arbitrage;
  // A run's and --restore's: the failed statements of each database.
  bool counts_failures = false;
  // The copy folder's name, while it is there; empty when there is none.
  std::string copies;
};

// `value` as the line may hold it: each byte outside [A-Za-z0-9._:-] as "_",
// and "none" for an empty one.
std::string ResultValue(const std::string& value);

// "YYYYMMDDTHHMMSSZ-<pid>": the run's start in UTC and its process.
std::string RunIdentity(std::time_t started, long process_id);

// The result line, without a line feed.
std::string FormatResultLine(const ResultFacts& facts);

#endif  // DBUPGRADE_RESULT_RESULT_LINE_H_

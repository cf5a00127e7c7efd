/*
 * Turns a ResultFacts into the one-line result. FormatResultLine appends the fields in a fixed
 * order, each through Word, which passes the value through ResultValue, so no value can add a
 * space or a line break. Enum values become words first, and no state is kept between calls.
 */
#include "result/result_line.h"

#include <cstdio>

namespace {

// Compared by range, not with isalnum, so the locale has no say and bytes outside ASCII fail.
bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '-';
}

std::string VersionValue(const std::optional<std::int32_t>& version) {
  return version ? std::to_string(*version) : std::string("none");
}

// kRun leaves the switch for the last return, which also catches a value outside the enum.
const char* CommandWord(ResultCommand command) {
  switch (command) {
    case ResultCommand::kRun:
      break;
    case ResultCommand::kStatus:
      return "status";
    case ResultCommand::kRestore:
      return "restore";
  }
  return "run";
}

// " key=value", the value made safe.
std::string Word(const char* key, const std::string& value) {
  return std::string(" ") + key + "=" + ResultValue(value);
}

// The colon is in the alphabet, so it survives Word: version 12 with kUpgraded gives
// "12:upgraded".
std::string DatabaseValue(const ResultDatabase& database) {
  return VersionValue(database.version) + ":" + OutcomeWord(database.outcome);
}

}  // namespace

std::string ResultValue(const std::string& value) {
  if (value.empty()) {
    return "none";
  }
  std::string safe = value;
  // Replaced byte by byte, so the length stays: "a b" becomes "a_b", and a two-byte UTF-8
  // character "__".
  for (char& c : safe) {
    if (!InAlphabet(c)) {
      c = '_';
    }
  }
  return safe;
}

std::string RunIdentity(std::time_t started, long process_id) {
  char text[32];
  // gmtime gives null for a time it cannot convert; the process id then still names the run.
  const std::tm* const utc = std::gmtime(&started);
  if (utc == nullptr || std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", utc) == 0) {
    return "unknown-" + std::to_string(process_id);
  }
  return std::string(text) + "-" + std::to_string(process_id);
}

std::string FormatResultLine(const ResultFacts& facts) {
  std::string line = kResultMarker;
  line += Word("v", std::to_string(kResultFormat));
  line += Word("command", CommandWord(facts.command));
  line += Word("exit", std::to_string(facts.exit_status));
  line += Word("reason", ReasonWord(facts.reason));
  line += Word("run", RunIdentity(facts.started, facts.process_id));
  line += Word("tool", facts.tool_version);
  line += Word("bits", std::to_string(facts.bits));
  line += Word("main", DatabaseValue(facts.main));
  line += Word("arb", DatabaseValue(facts.arbitrage));
  if (facts.counts_failures) {
    line += Word("main_failed", std::to_string(facts.main.failed_statements));
    line += Word("arb_failed", std::to_string(facts.arbitrage.failed_statements));
  }
  if (!facts.copies.empty()) {
    line += Word("copies", facts.copies);
  }
  return line;
}

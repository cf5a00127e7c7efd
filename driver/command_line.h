#ifndef DBUPGRADE_DRIVER_COMMAND_LINE_H_
#define DBUPGRADE_DRIVER_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <vector>

// What the command line asks of the tool.
struct Request {
  enum Kind {
    kUpgrade,  // the run, from start_version when there is one
    kHelp,     // a help word, such as --help, -h or /?, in any letter case
    kVersion,  // a version word, such as --version, -v or /v, in any letter case
    kStatus,   // --status or /status, in any letter case
    kRestore,  // --restore or /restore, in any letter case
    kRefused,  // one argument in which the decimal rule reads no digit, or two
               // or more among which is a word of the tool's own
  } kind = kUpgrade;
  std::optional<std::int32_t> start_version;
  // kRefused: the arguments, in argv, and the first word of the tool's own
  // among them (null for one argument).
  std::vector<const char*> refused;
  const char* refused_word = nullptr;
};

// Exactly one argument is a word of the tool's own or the start version, by
// the decimal rule, when the rule reads a digit in it. Any other argument is
// refused: the rule would read it as 0 and run every step again on a database
// already upgraded. Two or more arguments are refused when one of them is a
// word of the tool's own, which would otherwise be ignored with the rest:
// "--status now" would run the upgrade. Without an argument, or with two or
// more and none of them a word (all ignored), the version comes from
// halvodb.dat.
Request ReadCommandLine(int argc, const char* const* argv);

// The texts of --help and --version, on standard output, flushed; false when
// they could not be written whole.
bool PrintUsage();
bool PrintVersion();

// One line naming the refused arguments and why, then the usage text, on
// standard error.
void PrintRefusal(const Request& request);

#endif  // DBUPGRADE_DRIVER_COMMAND_LINE_H_

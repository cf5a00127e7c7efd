#ifndef DBUPGRADE_DRIVER_COMMAND_LINE_H_
#define DBUPGRADE_DRIVER_COMMAND_LINE_H_

#include <cstdint>
#include <optional>

// What the command line asks of the tool.
struct Request {
  enum Kind {
    kUpgrade,  // the run, from start_version when there is one
    kHelp,     // -h, -?, /h, /?, -help, --help or /help, in any letter case
    kVersion,  // --version or /version, in any letter case
    kStatus,   // --status or /status, in any letter case
    kRestore,  // --restore or /restore, in any letter case
    kRefused,  // one argument in which the decimal rule reads no digit
  } kind = kUpgrade;
  std::optional<std::int32_t> start_version;
  const char* refused = nullptr;  // kRefused: the argument, in argv
};

// Exactly one argument is a word of the tool's own or the start version, by
// the decimal rule, when the rule reads a digit in it. Any other argument is
// refused: the rule would read it as 0 and run every step again on a database
// already upgraded. Without an argument, or with two or more (all ignored),
// the version comes from halvodb.dat.
Request ReadCommandLine(int argc, const char* const* argv);

// The texts of --help and --version, on standard output.
void PrintUsage();
void PrintVersion();

// One line naming the refused argument, then the usage text, on standard error.
void PrintRefusal(const char* argument);

#endif  // DBUPGRADE_DRIVER_COMMAND_LINE_H_

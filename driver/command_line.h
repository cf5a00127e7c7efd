#ifndef DBUPGRADE_DRIVER_COMMAND_LINE_H_
#define DBUPGRADE_DRIVER_COMMAND_LINE_H_

#include <cstdint>
#include <optional>

// What the command line asks of the tool.
struct Request {
  enum Kind {
    kUpgrade,  // the run, from start_version when there is one
    kHelp,     // --help, -h, -? or /?
    kVersion,  // --version
  } kind = kUpgrade;
  std::optional<std::int32_t> start_version;
};

// Exactly one argument is the start version, by the decimal rule, unless it
// is one of the help or version words, which must never start a re-run from
// step 0 on a database already upgraded. Without one, or with two or more
// (all ignored), the version comes from halvodb.dat.
Request ReadCommandLine(int argc, const char* const* argv);

// The texts of --help and --version, on standard output.
void PrintUsage();
void PrintVersion();

#endif  // DBUPGRADE_DRIVER_COMMAND_LINE_H_

// dbupgrade --status: where halvodb.dat and NewArbitrage.dat stand and what a
// run would do with them, read through the library without changing anything,
// so that a desk-management script can tell from the exit status whether to run
// the upgrade.
#ifndef DBUPGRADE_DRIVER_STATUS_H_
#define DBUPGRADE_DRIVER_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>

// Exit statuses of --status; 1 stays the library that cannot be used and 2 a
// bad command line, as for every command.
constexpr int kStatusAtTargets = 0;
constexpr int kStatusRunWouldChange = 3;
constexpr int kStatusCannotRead = 4;

// Where one database stands.
struct Standing {
  enum State {
    kVersion,         // its version query yields `version`
    kNoVersionRow,    // the version query succeeds without a row
    kNoVersionTable,  // the version query fails where a plain query does not
    kMissing,         // there is no such file
    kCannotOpen,      // the open fails
    kCannotRead,      // the version query and a plain query both fail
  } state;
  std::int32_t version = 0;  // kVersion only
};

struct StatusReport {
  std::string text;  // lines for standard output, plain ASCII
  int exit_status;
};

// What to say of both databases. `last_run`, when not null, is one line about
// the last run in the run record, put after the databases.
StatusReport ReportStatus(const Standing& main, const Standing& arbitrage, const char* last_run);

// Takes the run guard, loads the library, looks at both databases (opened in
// mode 2 only, when they exist; each open closed again) and prints the report.
// Returns its exit status; when the library cannot be used, returns none,
// having printed nothing, with the reason in `*error`.
std::optional<int> ShowStatus(std::string* error);

#endif  // DBUPGRADE_DRIVER_STATUS_H_

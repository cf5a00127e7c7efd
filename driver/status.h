// dbupgrade --status: where halvodb.dat and NewArbitrage.dat stand and what a
// run would do with them, read through the library without changing anything,
// so that a desk-management script can tell from the exit status whether to run
// the upgrade.
#ifndef DBUPGRADE_DRIVER_STATUS_H_
#define DBUPGRADE_DRIVER_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>

// Where one database stands.
struct Standing {
  enum State {
    kVersion,         // its version row, read as a run reads it, holds `version`
    kNoVersionRow,    // the version query succeeds without a row
    kNoVersionTable,  // no row a run reads; the version query fails where a plain one does not
    kMissing,         // there is no such file
    kCannotOpen,      // the open fails
    kCannotRead,      // no row a run reads; the version query and a plain one both fail
  } state;
  std::int32_t version = 0;  // kVersion only
};

struct StatusDescription {
  std::string text;  // lines for standard output, plain ASCII
  int exit_status;
};

// What to say of both databases: where each stands and what a run would do
// with it, by the plans the run follows. `last_run`, when not null, is one
// line about the last run in the run record, put after the databases.
StatusDescription DescribeStatus(const Standing& main, const Standing& arbitrage,
                                 const char* last_run);

// Takes the folder's guard as a run does, waiting while a run holds it (or,
// when it cannot be had, says so on standard error and checks without it),
// loads the library, reads where both databases stand (opened in mode 2
// only, when they exist; each open closed again), lets the guard go and
// prints their description. Returns its exit status; when the library cannot
// be used, returns none, having printed nothing, with the reason in `*error`.
std::optional<int> CheckStatus(std::string* error);

#endif  // DBUPGRADE_DRIVER_STATUS_H_

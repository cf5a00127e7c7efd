// The tool's exit statuses, one meaning each for a command.
#ifndef DBUPGRADE_DRIVER_EXIT_STATUS_H_
#define DBUPGRADE_DRIVER_EXIT_STATUS_H_

// A run that could use the database library went to its end (a failed
// statement is reported, not a failure); the help or version text was shown;
// --status found both databases at their target versions.
constexpr int kExitDone = 0;
// The database library cannot be used.
constexpr int kExitNoLibrary = 1;
// The command line asks for nothing the tool does.
constexpr int kExitBadCommandLine = 2;
// --status: a run would change something.
constexpr int kExitRunWouldChange = 3;
// --status: a database exists but cannot be opened or read.
constexpr int kExitDatabaseUnreadable = 4;
// A run refused before any write: the folder's guard against a second copy
// cannot be had. The same number as above: either way nothing was changed and
// the folder needs a look.
constexpr int kExitRefused = 4;

#endif  // DBUPGRADE_DRIVER_EXIT_STATUS_H_

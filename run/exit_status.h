// The tool's exit statuses, one meaning each for a command.
#ifndef DBUPGRADE_RUN_EXIT_STATUS_H_
#define DBUPGRADE_RUN_EXIT_STATUS_H_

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
// Refused, nothing changed: a run refused before any write (the folder's
// guard cannot be had, no halvodb.dat here, a database in use, no room for the
// copies, a version that cannot be read, a copy that failed; --restore
// refused); --status: a database cannot be looked at, opened or read, or has a
// companion file beside it, not a client folder, the last run from the
// version a run would start from was put back, a copy a put-back needs is
// missing; --help and --version: their text could not be written.
constexpr int kExitRefused = 4;
// A database did not reach its stamp, or the run was stopped: each database
// not stamped was put back from its copy.
constexpr int kExitPutBack = 5;
// A run cut short left a database that has changed since: nothing was
// touched, and the desk awaits --restore or a start version (--status: the
// same).
constexpr int kExitCutRunAwaitsChoice = 6;
// A half upgrade is left: its put-back could not be done yet (another
// program has the file open, or it changed); the next run does it
// (--status: a put-back is pending, or was begun).
constexpr int kExitHalfUpgradeLeft = 7;

#endif  // DBUPGRADE_RUN_EXIT_STATUS_H_

// The tool's exit statuses: the one place that says what each means. Above
// each constant, one line for each command that ends with it,
//   <command>: <meaning> [<English words> | <Chinese words>]
// with <command> run, --status or --restore. The README's exit table and the
// docs' table for --status give each meaning as it is written here; the usage
// text and the desk text put it in their own words, holding the words in
// brackets ("/" between words either of which will do), so that a text that
// gives a status another meaning fails tests/e2e/test_doc_facts.py.
#ifndef DBUPGRADE_RUN_EXIT_STATUS_H_
#define DBUPGRADE_RUN_EXIT_STATUS_H_

// run: each database here reached its stamp [each database | 每个数据库]
// --status: both databases are at their target versions [both | 两个]
// --restore: put back [put back | 还原]
// A failed statement is reported, not a failure; the help and version words
// end with this too.
constexpr int kExitDone = 0;
// run: the library cannot be used [cannot be used | 无法使用/不能使用]
// --status: the library cannot be used [cannot be used | 无法使用/不能使用]
constexpr int kExitNoLibrary = 1;
// run: a bad command line [a bad command line | 命令行有误]
// --status: a bad command line [a bad command line | 命令行有误]
// The command line asks for nothing the tool does.
constexpr int kExitBadCommandLine = 2;
// --status: a run would change something [would change/needs to run | 运行一次]
constexpr int kExitRunWouldChange = 3;
// run: refused, nothing changed, try again later [try again later | 稍后再试]
// --status: a run would be refused for now, try again later [try again later | 稍后再试]
// --restore: refused, nothing changed, try again later [try again later | 稍后再试]
// Every database is whole, and what refused the run passes by itself. A run
// or --restore: a database or a companion in use (a scanner's hold among
// them), the guard still held by another copy when the wait for it ended, a
// stop before any write, a tool's file still waiting to be deleted, a copy
// that failed on a sharing violation. --status: a database or a companion
// that another program has open, or a companion file beside a database.
// --help and --version: their text could not be written.
constexpr int kExitRefused = 4;
// run: a database was put back, or the run was stopped [put back | 还原]
// --restore: stopped after it put a database back [stopped | 中止]
// Each database not stamped was put back from its copy, or left as it was
// when nothing had changed it. --restore stopped after it put a database
// back ends so too; a second --restore puts back the rest.
constexpr int kExitPutBack = 5;
// run: a run cut short awaits a choice [cut short | 上次运行]
// --status: a run cut short awaits a choice [cut short | 上次运行]
// A run cut short left a database that has changed since: nothing was
// touched, and the desk awaits --restore or a start version.
constexpr int kExitCutRunAwaitsChoice = 6;
// run: a half upgrade is left [half | 一半]
// --status: a put-back waits for another program [put-back | 还原]
// Its put-back could not be done yet (another program has the file open, or
// it could not be done); the next run does it.
constexpr int kExitHalfUpgradeLeft = 7;
// run: refused, nothing changed, needs a person [needs a person | 人工处理]
// --status: the desk needs a person [needs a person | 人工处理]
// --restore: refused, nothing changed, needs a person [needs a person | 人工处理]
// Every database is whole, and a run again would be refused the same way.
// Not the client's folder; no write access to the folder or its files; no
// room for the copies, or none that can be told; a database that is a link,
// cannot be read, or whose version cannot be read; the tool's own folder or
// state that cannot be had; the copy folder of a cut run that cannot be
// opened; a copy that failed for another reason than a sharing violation.
// A halvodb.dat without verinfo, whose stamp has no table to write.
// Databases that Windows redirects for the client into its VirtualStore.
// --status: the last run from the version a run would start from was put
// back. --restore: no copy, or one that is not as it was made.
constexpr int kExitNeedsAPerson = 8;

#endif  // DBUPGRADE_RUN_EXIT_STATUS_H_

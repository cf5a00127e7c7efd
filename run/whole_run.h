// Every run whole or nothing, database by database: the checked start
// before the library is loaded, a copy of each database before its first
// write, its put-back when its upgrade does not reach its stamp, and the
// put-backs that a run before left to do. One run a process, owned here: the
// state's databases and copy folders (run_record.h) are written from here
// alone. Each call that refuses or stops the run says why and ends it.
#ifndef DBUPGRADE_RUN_WHOLE_RUN_H_
#define DBUPGRADE_RUN_WHOLE_RUN_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "copies/manifest.h"
#include "files/file_system_kind.h"
#include "in_use/in_use.h"
#include "messages/desk_text.h"
#include "recovery/left_over_plan.h"
#include "result/result_line.h"
#include "run_state/state_format.h"

// Installs the stop request's handlers and the watch over every statement,
// before the first, and has the run's result describe its databases.
void WatchTheRun();

// Finishes what `last_run` left: a put-back begun or pending, or a database
// cut midway through its upgrade, put back when it is exactly as the cut run
// left it. Otherwise the run ends touching nothing: 7 while another program
// has the file open, 6 when it has changed, cannot be told unchanged on its
// file system, or its copy is missing. A start version given on the command
// line clears what awaits that choice instead.
void FinishWhatTheLastRunLeft(const std::optional<RunState>& last_run, bool start_version_given);

// Before a run or --restore (`restore`) makes anything, its guard, state and
// record included: the line that refuses a folder without the tool's own
// folder where halvodb.dat is missing or either database is no plain file
// (or, to a run, redirected), the one it would give under the guard
// (kExitNeedsAPerson); empty when it may start.
DeskText CheckTheFolderBeforeMakingAnything(bool restore);

// The line that refuses a run in a folder of whose databases Windows keeps
// the client's own copies elsewhere (virtual_store.h), naming both places
// (kExitNeedsAPerson); empty when it keeps none.
DeskText FindDatabasesRedirected();

// Whether NewArbitrage.dat, as `identity` found it, is an empty file with no
// companion beside it, as a library may make on its open on a desk without
// the arbitrage module: a run and --status take it for a missing one.
bool IsEmptyArbitrageFile(const DatabaseIdentity& identity);

// Refuses the run unless halvodb.dat is here, neither database is
// redirected (FindDatabasesRedirected), neither database nor any
// companion is open in another program (kExitRefused), and there is room for
// both copies (kExitNeedsAPerson); a database or its status that cannot be
// had refuses it as PickRefusalStatus says. Then holds each database that is
// here open, to read its copy through. An empty NewArbitrage.dat is not here
// (IsEmptyArbitrageFile).
void CheckTheStart();

// The upgrade of `database` (halvodb.dat or NewArbitrage.dat) starts, from
// `version_before` as the database gave it (none when it gave none), which
// the summary line says; `writes` when it runs more than its stamp, which
// makes its copy first. A copy that fails refuses the run before any write
// (PickRefusalStatus); after another database was written it is false, the
// database untouched.
[[nodiscard]] bool BeginDatabase(const char* database, std::optional<std::int32_t> version_before,
                                 bool writes);

// What the driver does with a database's connection once its upgrade ended.
enum class ConnectionAtEnd {
  kClosed,   // closed at once, whatever the outcome
  kLeftOpen  // left open to the process's end, unless the database is put back
};

// The upgrade begun last ended, its stamp written or not. `close_connection`
// closes its connection: first thing when `at_end` says it is closed, and
// then a hot -journal left after the close means the last commit did not
// complete, so it is not stamped; otherwise only to put the database back.
// Not stamped, the database is put back from its copy, its connection
// closed. Returns the run's status for it: kExitDone, kExitPutBack or
// kExitHalfUpgradeLeft.
int EndDatabase(bool stamped, std::int32_t version_after, ConnectionAtEnd at_end,
                const std::function<void()>& close_connection);

// Finishes each --restore that a stop or kill cut between its renames, as
// the copy folders' manifests tell: the copies checked and renamed in, the
// files there moved aside, said in one line each; what `*last_run` left of
// such a database is let go, in it and in this run's state. Refuses the run
// when one cannot be finished now: kExitRefused while it is in use or the
// run is stopped, kExitNeedsAPerson when a copy is not as made, else
// PickRefusalStatus's.
void FinishRestoresLeftBegun(std::optional<RunState>* last_run);

// --restore: finishes one cut short first (FinishRestoresLeftBegun), then
// puts back the copies of the run before the earliest that left a database
// half upgraded, or else of the newest run that made any (of `last_run`'s
// state), only the databases it copied, the current files first moved aside
// into that copy folder. A stop is honoured between two databases only. Ends
// with kExitDone; kExitRefused when a database is in use, or it was stopped
// before it put one back; kExitNeedsAPerson when there is no copy, or one is
// not as made; a copy that cannot be put back as PickRefusalStatus says.
[[noreturn]] void RestoreNewestCopies(std::optional<RunState> last_run);

// Says the summary line, keeps the copies of the last runs that ended well
// and ends the run with `status`, for the reason of the database whose end
// gave it, or else for `otherwise` (a stop, a copy that failed).
[[noreturn]] void EndWholeRun(int status, EndReason otherwise);

// What the result line says of this run's or --restore's databases: each
// one's version before and outcome, its failed statements, and the copy
// folder while it is there.
void DescribeDatabasesInResult(ResultFacts* facts);

// Whether what a run before left of a database marked `mark` is told to be
// exactly as the tool's last statement left it by the file's id, size and
// modification time, which only a local file system with fine times keeps
// (file_system_kind.h): a cut run's database and a pending put-back's. A
// begun put-back is finished whatever the file holds, its copy going in.
bool IdentityShowsLastStatement(DatabaseMark mark);

// Why a file on a file system of `kind` cannot be told unchanged by its id,
// size and modification time; empty when it can.
DeskText ExplainIdentityUnreliableOn(const FileSystemKind& kind);

// The same for the file `database`, looked at; why it could not be.
DeskText ExplainIdentityUnreliable(const std::string& database);

// How a database that the last run (`last`) left unfinished stands against
// what that run recorded of it: a cut one by the engine's evidence against
// its progress (progress_format.h), one whose put-back is pending by its
// identity once that run had closed it. `why` says how it is not as left.
struct LeftFileLook {
  FileFound found = FileFound::kAsLeft;
  DeskText why;
};
LeftFileLook LookAtLeftDatabase(const RunState& last, const DatabaseState& database);

// The state's cut and pending databases take how far they went from their
// copy folder: one that its manifest closed (stamped, put back or restored)
// is finished, the state's later writes lost (a disk that filled); a cut one
// takes its statement from the progress, written in place before each
// statement rather than in the state.
void TakeProgressOf(RunState* state);

// The programs of `use`, as the run's lines name them.
DeskText ProgramsText(const FileUse& use);

// The first of `databases` and their companions that another program has
// open, looked at as a run looks before a put-back but saying nothing.
std::optional<FileUse> FindDatabaseInUse(const std::vector<std::string>& databases);

// The line with which a run refuses a database or a companion that another
// program has open, looked at as the run looks, with its patience, but
// saying nothing meanwhile; empty when none is.
DeskText FindDatabasesInUse();

// Why the copies of `database` in `copy_folder` (named `copy_folder_name`)
// are not those its manifest recorded, as the line `line` that says so
// (kCopyUnverified for a put-back); empty when they are.
DeskText WhyCopiesNotAsMade(const std::string& database, const File& copy_folder,
                            const std::string& copy_folder_name, Msg line = Msg::kCopyUnverified);

// dbupgrade-data/copies, opened without making it; closed when there is none.
File OpenExistingCopies();

// With no state to tell, the copy folder whose manifest says a run left a
// half upgrade (or cannot be read), and the line that says so; none when none.
std::optional<UnfinishedCopies> FindCopiesLeftUnfinished();
DeskText UnfinishedCopiesLine(const UnfinishedCopies& unfinished);

// The clause that says `database`, a file of the current folder, is
// read-only for this run (IsReadOnlyFile), after a "; "; empty when it is not.
DeskText ReadOnlyClause(const std::string& database);

// Of two statuses that hold for one run, the one that counts.
int PickStatusThatCounts(int a, int b);

// `line` (with its line feed) said, then the run ended with `status`, a
// refusal's (kExitRefused or kExitNeedsAPerson), for `reason`.
[[noreturn]] void RefuseRun(int status, EndReason reason, const DeskText& line);

#endif  // DBUPGRADE_RUN_WHOLE_RUN_H_

// A whole run's phases in one unit, over 400 lines: the checked start, the
// copies, the watch over each statement, the put-backs and what the last run
// left all read and write the one record of the run's databases kept here,
// which no other unit may change.
#include "run/whole_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "copies/database_copy.h"
#include "copies/manifest.h"
#include "copies/put_back.h"
#include "driver/in_use_patience.h"
#include "engine_evidence/engine_evidence.h"
#include "engine_evidence/engine_files.h"
#include "files/companions.h"
#include "files/file_layer.h"
#include "files/file_system_kind.h"
#include "guard/folder_guard.h"
#include "in_use/in_use.h"
#include "platform/bounded_format.h"
#include "progress/progress_file.h"
#include "recovery/left_over_plan.h"
#include "run/connections.h"
#include "run/exit_status.h"
#include "run/last_run.h"
#include "run/room_check.h"
#include "run/run_end.h"
#include "run/run_record.h"
#include "run/virtual_store.h"
#include "runner/report.h"
#include "runner/upgrade_step.h"
#include "stop/stop_request.h"

namespace {

constexpr char kCopiesName[] = "copies";
// The companions that a put-back moves aside, in the copy folder.
constexpr char kReplacedName[] = "replaced";
// The files that --restore replaced, in the copy folder it put back from.
constexpr char kReplacedByRestoreName[] = "replaced-by-restore";
// A desk keeps the copies of the last three runs that ended well: the one
// before the newest lets a desk go back past a run whose upgrade the client
// then found wrong, and three bound the room they take.
constexpr std::size_t kCopiesKept = 3;

// Windows ends a process five seconds after its console closes: the
// handler waits for the run less than that.
constexpr std::chrono::milliseconds kConsoleEndingPatience{3000};

const std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

// One database of this run.
struct RunDatabase {
  explicit RunDatabase(const char* file) : name(file) {}
  const char* name;
  // Kept from the checked start to its put-back or the end, and closed only
  // after the library's connection: on Linux closing any descriptor of the
  // file lets go of every lock that the process's library holds on it.
  File held;
  bool begun = false;
  bool here = false;  // there at the checked start, holding something
  std::uint64_t failed_statements = 0;
  std::optional<std::int32_t> version_before;
  DatabaseIdentity at_copy;             // as its copy left it
  std::optional<std::int32_t> stamped;  // the version its stamp wrote
  DeskText outcome;                     // for the summary, when not stamped
  DatabaseState state;
  // How far its upgrade went, as its progress file says; and its identity as
  // the tool's last statement left it, against which another program's
  // write is told before each statement.
  Progress progress;
  FileStatus after_last;
  // A statement's commit found unfinished, or another program's write found:
  // either ends its upgrade, and neither lets it count as stamped.
  bool commit_unfinished = false;
  bool written_by_another = false;
  // How its upgrade ended for the result line: the status it gave the run,
  // and why; put back by --restore.
  int ended_with = kExitDone;
  EndReason reason = EndReason::kDone;
  bool restored = false;
  // What Execute returned for its last statement: its stamp's, once that ran.
  int last_code = 0;
};

RunDatabase g_databases[] = {RunDatabase(kMainDatabaseFile), RunDatabase(kArbitrageDatabaseFile)};
RunDatabase* g_current = nullptr;
std::string g_copy_folder;
// The run's copy folder and the copies folder that holds it, kept open from
// the first copy to the run's end.
File g_copy_folder_handle;
File g_copies;
// The manifest of this run's copy folder, from its making to the run's end.
ManifestFile g_manifest;
// The progress file beside it, made with it.
ProgressFile g_progress;
std::vector<std::string> g_kept_copies;

std::vector<DatabaseState> BegunDatabases() {
  std::vector<DatabaseState> databases;
  for (const RunDatabase& database : g_databases) {
    if (database.begun) {
      databases.push_back(database.state);
    }
  }
  return databases;
}

void WriteDatabases(bool sync) {
  NoteDatabases(g_copy_folder, BegunDatabases(), g_kept_copies, sync);
}

// The console's end (Windows), asked on the system's thread and noted by
// the run's own between two statements: only the run's thread writes the
// state, the record and the databases, so nothing of theirs is written from
// two threads at once.
std::mutex g_ending_mutex;
std::condition_variable g_ending_noted;
std::atomic<bool> g_ending_asked{false};
ConsoleEnding g_ending = ConsoleEnding::kClosed;  // under g_ending_mutex, before g_ending_asked
bool g_ending_said = false;                       // under g_ending_mutex
// A database is copied and not yet stamped or put back.
std::atomic<bool> g_half_upgrade_possible{false};

// On a line of its own where the report above ends mid-line.
DeskText ConsoleEndingLine(ConsoleEnding ending, const RunDatabase* database) {
  const DeskText what(ending == ConsoleEnding::kClosed   ? Msg::kConsoleClosed
                      : ending == ConsoleEnding::kLogoff ? Msg::kLoggedOff
                                                         : Msg::kShuttingDown);
  const DeskText line_feed = DeskText::Bytes("\n");
  if (database == nullptr) {
    return line_feed + DeskText(Msg::kStopsHere, {{"what", what}});
  }
  const char* const name = database->name;
  return line_feed +
         DeskText(Msg::kStopsDuringUpgrade,
                  {{"what", what},
                   {"database", name},
                   {"when",
                    database->state.statements == 0
                        ? DeskText(Msg::kBeforeItsFirstStatement)
                        : DeskText(Msg::kAtStep, {{"step", database->state.step},
                                                  {"statement", database->state.statements + 1}})},
                   {"after",
                    DeskText(database->state.copied ? Msg::kNextRunPutsBack : Msg::kWasNotChanged,
                             {{"database", name}})}});
}

// On the run's thread, between two statements: the state synced as the last
// statement left the database, what was printed written out, and the record
// told why; then the thread waits for the handler to end the process.
[[noreturn]] void StopForTheConsolesEnd() {
  FlushReport();
  std::unique_lock<std::mutex> lock(g_ending_mutex);
  SayOnStderrAndInRecord(ConsoleEndingLine(g_ending, g_current));
  if (g_current != nullptr) {
    WriteDatabases(true);
  }
  g_ending_said = true;
  g_ending_noted.notify_all();
  for (;;) {
    g_ending_noted.wait(lock);
  }
}

int OnConsoleEnding(ConsoleEnding ending) {
  std::unique_lock<std::mutex> lock(g_ending_mutex);
  g_ending = ending;
  g_ending_asked = true;
  // A statement that takes longer ends with the process, as under a kill:
  // the state is then as the statement before left the database.
  g_ending_noted.wait_for(lock, kConsoleEndingPatience, [] { return g_ending_said; });
  return g_half_upgrade_possible ? kExitHalfUpgradeLeft : kExitPutBack;
}

// The lock file was found moved from under the run, which then stops.
bool g_guard_lost = false;

// Before each write to a database: a run whose lock file was moved from under
// it may have let a copy on another computer in, and stops as on a stop
// request, said once, on a line of its own where the report ends mid-line
// (`mid_report`). False then.
bool GuardStillHeld(bool mid_report) {
  bool& lost = g_guard_lost;
  SystemError why;
  if (!lost && !LockFileStillHeld(&why)) {
    lost = true;
    const DeskText line = DeskText(Msg::kGuardLost, {{"reason", DescribeText(why)}});
    FlushReport();
    SayOnStderrAndInRecord(mid_report ? DeskText::Bytes("\n") + line : line);
    RequestStop();
  }
  return !lost;
}

// Says once what stopped the run and before which statement, on a line of its
// own where the report ends mid-line (`mid_report`). A run that stops itself
// has said why. True when it said so now.
bool SayWhatStopped(bool mid_report) {
  static bool said = false;
  const StopCause cause = StopRequestCause();
  if (said || cause == StopCause::kNone || cause == StopCause::kRun) {
    return false;
  }
  said = true;
  const DeskText by = StopCauseWords(cause);
  const DeskText line =
      g_current == nullptr
          ? DeskText(Msg::kStopped, {{"cause", by}})
          : DeskText(Msg::kStoppedBefore, {{"cause", by},
                                           {"statement", g_current->state.statements + 1},
                                           {"database", g_current->name}});
  FlushReport();
  SayOnStderrAndInRecord(mid_report ? DeskText::Bytes("\n") + line : line);
  return true;
}

// The database's identity as its progress tells it apart from another
// program's write: its name still leads to the same file, of the same size.
// Its times are left out: on Windows they may reach the folder's entry late.
bool SameFileAndSize(const FileStatus& a, const FileStatus& b) {
  return a.exists == b.exists && a.volume == b.volume && a.file == b.file && a.size == b.size;
}

// Says that another program wrote the current database, with the ways on,
// and stops the run before its next statement.
void SayAnotherProgramWrote(RunDatabase* database, std::uint64_t before_statement) {
  database->written_by_another = true;
  const FileUse use = CheckFileInUse(database->name);
  FlushReport();
  SayOnStderrAndInRecord(
      DeskText::Bytes("\n") +
      DeskText(Msg::kAnotherProgramWrote,
               {{"database", database->name},
                {"programs", use.in_use ? ProgramsText(use) : DeskText(Msg::kAnotherProgram)},
                {"statement", before_statement}}));
  RequestStop();
}

// What the current database's engine files say after a statement, read
// through the descriptor the run holds: closing another of the file would
// let go of the library's locks on it. A statement moves the change counter
// by one at most, and a failed one not at all: more is another program's
// write since the last look. False then.
bool NoteWhatTheStatementLeft(RunDatabase* database, const char* statement, bool succeeded) {
  DatabaseHeader header;
  FileStatus status;
  SystemError why;
  const std::optional<std::uint32_t> before = database->progress.counter;
  if (!ReadHeaderOf(database->held, &header, &why) || header.mode != JournalMode::kRollback ||
      (before && succeeded && AlwaysWrites(statement) && header.change_counter == *before)) {
    // From here on the counter tells nothing of the run's writes.
    database->progress.counter.reset();
  } else if (before) {
    const std::uint32_t moved = header.change_counter - *before;
    if (moved > (succeeded ? 1u : 0u)) {
      SayAnotherProgramWrote(database, database->state.statements + 1);
      return false;
    }
    database->progress.counter = header.change_counter;
  }
  database->progress.size = StatusOfOpen(database->held, &status, &why) ? status.size : 0;
  // An identity that cannot be had stays empty, which no file matches: the
  // next statement then does not run.
  database->after_last = FileStatus{};
  (void)StatusOf(database->name, &database->after_last, &why);
  return true;
}

// Whether another program wrote the current database since the tool's last
// statement: said, with the ways on, and the run stops.
bool FoundAnotherProgramsWrite() {
  RunDatabase* const database = g_current;
  if (database == nullptr || !database->state.copied || database->written_by_another) {
    return false;
  }
  FileStatus now;
  DatabaseHeader header;
  SystemError why;
  const bool same =
      StatusOf(database->name, &now, &why) && SameFileAndSize(now, database->after_last) &&
      (!database->progress.counter ||
       (ReadHeaderOf(database->held, &header, &why) && header.mode == JournalMode::kRollback &&
        header.change_counter == *database->progress.counter));
  if (same) {
    return false;
  }
  SayAnotherProgramWrote(database, database->state.statements + 1);
  return true;
}

// A stop asked for, or the guard lost, said on a line of its own where the
// report ends mid-line (`mid_report`); the console's end stops here.
bool StopAskedOrGuardLost(bool mid_report) {
  if (g_ending_asked) {
    StopForTheConsolesEnd();
  }
  if (StopRequested()) {
    SayWhatStopped(mid_report);
    return true;
  }
  return !GuardStillHeld(mid_report);
}

// Before each statement.
bool StopRequestedNow() { return StopAskedOrGuardLost(true) || FoundAnotherProgramsWrite(); }

// After each statement the progress file says which statement is about to
// run and the change counter the statement before left, so that the next run
// can tell a kill at any moment from another program's write. Written in
// place and not synced: a kill leaves it in the system's cache.
void OnStatementRan(const char* statement, std::int32_t step, int code) {
  RunDatabase* const database = g_current;
  if (database == nullptr) {
    return;
  }
  const bool succeeded = code == 0;
  database->state.step = step;
  ++database->state.statements;
  database->last_code = code;
  if (!succeeded) {
    ++database->failed_statements;
    NoteFailedStatement(FailedStatement{database->name, step, database->state.statements, code});
  }
  if (!database->state.copied) {
    return;
  }
  // The progress keeps what the tool's own last statement left: the next
  // run then finds the other program's write.
  if (!NoteWhatTheStatementLeft(database, statement, succeeded)) {
    return;
  }
  SystemError why;
  bool hot = false;
  // A statement that returned 0 with its journal still hot did not commit:
  // the engine undoes it at its next read, whatever ran after it.
  if (succeeded && (!HasHotJournal(database->name, &hot, &why) || hot)) {
    database->commit_unfinished = true;
    FlushReport();
    SayOnStderrAndInRecord(DeskText::Bytes("\n") +
                           DeskText(Msg::kCommitUnfinished,
                                    {{"statement", database->state.statements},
                                     {"database", database->name},
                                     {"journal", std::string(database->name) + kJournalSuffix}}));
    RequestStop();
  }
  database->progress.next_statement = database->state.statements + 1;
  database->progress.step = step;
  (void)g_progress.Write(database->progress, &why);
}

// The first file of `uses` that is in use, or null; says once when the use
// of a file cannot be seen whole.
const FileUse* FirstInUse(const std::vector<FileUse>& uses) {
  static bool unseen_said = false;
  for (const FileUse& use : uses) {
    if (use.in_use) {
      return &use;
    }
    if ((use.failed || use.processes_unseen > 0) && !unseen_said) {
      unseen_said = true;
      SayOnStderrAndInRecord(
          DeskText(Msg::kCannotSeeEveryProgram,
                   {{"file", use.name},
                    {"reason", DescribeText(use.failed ? use.failure : use.unseen_why)}}));
    }
  }
  return nullptr;
}

// The databases and their companions, looked at again for a few seconds;
// the first found in use, or none.
std::optional<FileUse> LookAtDatabases(const std::vector<std::string>& databases) {
  const std::vector<FileUse> uses =
      CheckDatabaseInUse(databases, InUsePatience(), [](const std::vector<FileUse>& first) {
        const FileUse* use = FirstInUse(first);
        if (use != nullptr) {
          SayOnStderrAndInRecord(DeskText(Msg::kOpenLookingAgain,
                                          {{"file", use->name}, {"programs", ProgramsText(*use)}}));
        }
      });
  const FileUse* use = FirstInUse(uses);
  return use == nullptr ? std::nullopt : std::optional<FileUse>(*use);
}

std::vector<std::string> AllDatabases() {
  std::vector<std::string> names;
  for (const RunDatabase& database : g_databases) {
    names.push_back(database.name);
  }
  return names;
}

// `name` in the folder at `path`, as this system writes a path.
std::string InFolder(const std::string& path, const std::string& name) {
  const char separator = DataFilePath("")[sizeof kDataFolderName - 1];
  return path + separator + name;
}

std::string CopyFolderPath(const std::string& folder) {
  return InFolder(DataFilePath(kCopiesName), folder);
}

// The copy folder `folder` as a line names it, with the local time its name holds.
DeskText CopyFolderAt(const std::string& folder) {
  return CopyFolderNamed(CopyFolderPath(folder), folder);
}

// The copies folder in the tool's own folder, made when missing; a link in
// its place, or in the tool's folder's, is refused.
File OpenCopies(SystemError* why) {
  const File data = OpenFolder(kDataFolderName, why);
  if (!data) {
    return File();
  }
  File copies = MakeFolderIn(data, kCopiesName, why);
  if (!copies) {
    return OpenFolderIn(data, kCopiesName, why);
  }
  if (!Sync(data, why)) {
    return File();
  }
  return copies;
}

// The folder `name` of replaced files in the copy folder `folder`, made
// when missing.
File OpenReplaced(const File& folder, const char* name, SystemError* why) {
  File replaced = MakeFolderIn(folder, name, why);
  if (!replaced) {
    return OpenFolderIn(folder, name, why);
  }
  return replaced;
}

// Copies `name` (the database, or a companion of it) through `source` into
// the run's copy folder.
bool CopyOne(const File& source, const std::string& name, std::string* records, SystemError* why) {
  CopyMade made;
  if (!CopyDatabase(source, g_copy_folder_handle, name, &made, why)) {
    return false;
  }
  ManifestCopy copy;
  copy.name = name;
  copy.size = made.size;
  copy.digest = made.digest;
  *records += FormatCopyRecord(copy);
  return true;
}

// Closes what the manifest at hand says of `database`; a closing record that
// cannot be written leaves it named half upgraded, which errs on the safe
// side, so the run goes on.
void CloseInManifest(ManifestFile* manifest, const std::string& database, CopyClosed how) {
  SystemError ignored;
  if (*manifest) {
    (void)manifest->Append(FormatClosedRecord(database, how), &ignored);
  }
}

// The database and its companions that hold changes, copied; on a failure
// what was copied of it is removed.
bool CopyWithCompanions(RunDatabase* database, SystemError* why) {
  if (!g_copy_folder_handle) {
    g_copies = OpenCopies(why);
    if (!g_copies) {
      return false;
    }
    // Named by the run's start, as the record's header and every line name
    // the run: the runs start in the order they take the guard.
    g_copy_folder_handle = MakeCopyFolder(g_copies, RunStartTime(), &g_copy_folder, why);
    if (!g_copy_folder_handle || !Sync(g_copies, why) ||
        !g_manifest.Create(g_copy_folder_handle, CurrentProcessId(), std::time(nullptr), why) ||
        !g_progress.Create(g_copy_folder_handle, why)) {
      return false;
    }
  }
  std::string records;
  if (!CopyOne(database->held, database->name, &records, why)) {
    return false;
  }
  for (const char* suffix : kChangeCompanionSuffixes) {
    const std::string name = std::string(database->name) + suffix;
    FileStatus status;
    if (!StatusOf(name, &status, why)) {
      return false;
    }
    if (!status.exists) {
      continue;
    }
    const bool copied = [&] {
      const File companion = OpenToRead(name, why);
      return companion && CopyOne(companion, name, &records, why);
    }();
    if (!copied) {
      SystemError ignored;
      RemoveFileIn(g_copy_folder_handle, database->name, &ignored);
      for (const char* copied_suffix : kChangeCompanionSuffixes) {
        RemoveFileIn(g_copy_folder_handle, std::string(database->name) + copied_suffix, &ignored);
      }
      return false;
    }
  }
  // The database's file as it was copied, against which a file put in its
  // place since is told from the one the run wrote.
  FileStatus at_copy;
  if (!StatusOf(database->name, &at_copy, why)) {
    return false;
  }
  records += FormatDatabaseRecord(database->name,
                                  DatabaseAtCopy{at_copy.volume, at_copy.file, at_copy.size,
                                                 at_copy.modified_ns, database->version_before});
  // Recorded once the database and its companions are all copied, before
  // its first write.
  return g_manifest.Append(records, why);
}

// Noted at once for a copied database, whose mark decides its put-back;
// another's goes with the run's last state.
void MarkDatabase(RunDatabase* database, DatabaseMark mark) {
  database->state.mark = mark;
  if (database->state.copied) {
    WriteDatabases(true);
  }
}

// Whether the copies of `database` in `copy_folder` are those its manifest
// recorded; said when not, since a put-back would then overwrite the
// database with what nobody can vouch for.
bool CopiesAsMade(const std::string& database, const File& copy_folder,
                  const std::string& copy_folder_name, Msg line = Msg::kCopyUnverified) {
  const DeskText why_not = WhyCopiesNotAsMade(database, copy_folder, copy_folder_name, line);
  if (why_not.empty()) {
    return true;
  }
  SayOnStderrAndInRecord(why_not);
  return false;
}

// Whether a put-back or --restore of `database` from the copy folder
// `folder`, whose manifest reads `manifest`, was cut between its renames: a
// copy that the manifest records is no longer in the folder. The companions'
// copies go in before the database's, and once any is in place every file
// they replace was moved aside.
bool FindCopiesPartlyInPlace(const std::string& database, const File& folder,
                             const Manifest& manifest, bool* partly_in, SystemError* why) {
  *partly_in = false;
  std::vector<std::string> names = {database};
  for (const char* suffix : kChangeCompanionSuffixes) {
    names.push_back(database + suffix);
  }
  for (const std::string& name : names) {
    FileStatus copy;
    if (!StatusIn(folder, name, &copy, why)) {
      return false;
    }
    *partly_in = *partly_in || (FindCopy(manifest, name) != nullptr && !copy.exists);
  }
  return true;
}

// Puts `database` back from the copies in `copy_folder` (open), its
// companions moved aside into the copy folder's replaced files; one
// `begun` before and cut between its renames only has the copies still in
// the folder renamed in, since the files in place are its own copies. False,
// said, when it could not be done: the mark stays begun.
bool PutBackFrom(const std::string& database, const File& copy_folder,
                 const std::string& copy_folder_name, bool begun) {
  SystemError why;
  std::vector<std::string> moved;
  const bool put = [&] {
    const File replaced = OpenReplaced(copy_folder, kReplacedName, &why);
    Manifest manifest;
    bool partly_in = false;
    if (!replaced ||
        (begun && (ReadManifest(copy_folder, &manifest, &why) != ManifestRead::kRead ||
                   !FindCopiesPartlyInPlace(database, copy_folder, manifest, &partly_in, &why)))) {
      return false;
    }
    if (partly_in) {
      return PutRemainingCopiesInPlace(database, copy_folder, &why) && Sync(replaced, &why);
    }
    return PutBack(database, copy_folder, replaced, &moved, &why);
  }();
  // Where no companion was moved aside, the folder of replaced files holds
  // nothing (but another database's): none is left empty.
  if (put && moved.empty()) {
    SystemError ignored;
    const bool empty = [&] {
      std::vector<std::string> names;
      const File replaced = OpenFolderIn(copy_folder, kReplacedName, &ignored);
      return replaced && ListFolder(replaced, &names, &ignored) && names.empty();
    }();
    // A folder left there holds nothing anyone needs; failing to remove it
    // changes no database.
    if (empty) {
      (void)RemoveTreeIn(copy_folder, kReplacedName, &ignored);
    }
  }
  if (!put) {
    SayOnStderrAndInRecord(
        DeskText(Msg::kCannotPutBack, {{"database", database},
                                       {"folder", CopyFolderAt(copy_folder_name)},
                                       {"reason", DescribeText(why)}}));
  }
  return put;
}

DeskText HalfUpgradeLine(const std::string& database, const DeskText& why) {
  return DeskText(Msg::kHalfUpgradeLeft, {{"database", database}, {"why", why}});
}

// Why a database cannot be put back now: another program has it open, or
// it is not exactly as the tool's last statement left it.
struct PutBackObstacle {
  bool in_use = false;
  bool unlooked = false;  // its identity could not be had
  DeskText why;           // empty when it can be put back
};

PutBackObstacle FindWhyPutBackWaits(const DatabaseState& database) {
  const std::optional<FileUse> use = LookAtDatabases({database.name});
  if (use) {
    return PutBackObstacle{true, false,
                           DeskText(Msg::kIsOpenIn, {{"programs", ProgramsText(*use)}})};
  }
  DatabaseIdentity now;
  SystemError why;
  if (!IdentifyDatabase(database.name, &now, &why)) {
    return PutBackObstacle{false, true,
                           DeskText(Msg::kCannotBeLookedAt, {{"reason", DescribeText(why)}})};
  }
  if (now != database.identity) {
    return PutBackObstacle{false, false, DeskText(Msg::kChangedSince)};
  }
  return PutBackObstacle{};
}

// The line of what awaits a choice: a cut run's database, or one whose
// put-back is pending, that cannot be told as the tool left it, and the two
// ways on.
DeskText ChoiceLine(const RunState& last, const DatabaseState& database, const DeskText& why) {
  if (database.mark == DatabaseMark::kPutBackPending) {
    return DeskText(Msg::kPendingChoice,
                    {{"run", RunOf(last)}, {"database", database.name}, {"why", why}});
  }
  return DeskText(
      Msg::kCutRunChoice,
      {{"run", RunOf(last)}, {"database", database.name}, {"step", database.step}, {"why", why}});
}

// A database's part of the summary line: "28 -> 52", "put back as it was
// (at 28)", or that its version could not be read, said plainly.
DeskText OutcomeText(const RunDatabase& database) {
  if (!database.here) {
    return DeskText(Msg::kOutcomeNotHere);
  }
  if (!database.begun) {
    return DeskText(Msg::kOutcomeNotTouched);
  }
  if (!database.version_before) {
    return database.stamped ? DeskText(Msg::kOutcomeStampedUnread, {{"after", *database.stamped}})
                            : DeskText(Msg::kOutcomeUnread, {{"outcome", database.outcome}});
  }
  const std::int32_t before = *database.version_before;
  return database.stamped
             ? DeskText(Msg::kOutcomeUpgraded, {{"before", before}, {"after", *database.stamped}})
             : DeskText(Msg::kOutcomeAt, {{"outcome", database.outcome}, {"before", before}});
}

// `status`, noted with `reason` as how `database`'s upgrade ended.
int EndedFor(RunDatabase* database, int status, EndReason reason) {
  database->ended_with = status;
  database->reason = reason;
  return status;
}

// Why `database` did not reach its stamp: the run stopped, or stopped
// itself on its guard or an unfinished commit; else its statements did not
// get it there.
EndReason WhyNotStamped(const RunDatabase& database) {
  return database.commit_unfinished ? EndReason::kCommitUnfinished
         : g_guard_lost             ? EndReason::kGuardLost
         : StopRequested()          ? EndReason::kStopped
                                    : EndReason::kStampFailed;
}

// What the result line says became of `database`.
DatabaseOutcome OutcomeOf(const RunDatabase& database) {
  if (database.restored) {
    return DatabaseOutcome::kRestored;
  }
  if (!database.begun) {
    return DatabaseOutcome::kUntouched;
  }
  if (!database.here) {
    return DatabaseOutcome::kAbsent;
  }
  if (database.stamped) {
    return database.version_before == database.stamped ? DatabaseOutcome::kUpToDate
                                                       : DatabaseOutcome::kUpgraded;
  }
  if (database.written_by_another) {
    return DatabaseOutcome::kInDoubt;
  }
  switch (database.state.mark) {
    case DatabaseMark::kPutBack:
      return !database.state.copied || database.state.identity == database.at_copy
                 ? DatabaseOutcome::kLeft
                 : DatabaseOutcome::kPutBack;
    case DatabaseMark::kPutBackPending:
    case DatabaseMark::kPutBackBegun:
      return DatabaseOutcome::kHalfUpgraded;
    case DatabaseMark::kUpgrading:
    case DatabaseMark::kStamped:
      break;
  }
  return database.state.copied ? DatabaseOutcome::kHalfUpgraded : DatabaseOutcome::kLeft;
}

// Says why a database whose stamp failed does not count as upgraded: the
// code its stamp's Execute returned, whether it is read-only, and the room
// left on the folder's volume, which a full disk leaves without.
void SayTheStampFailed(const RunDatabase& database) {
  std::uint64_t free_bytes = 0;
  SystemError why;
  const DeskText room =
      FreeSpaceOfCurrentFolder(&free_bytes, &why)
          ? DeskText(Msg::kRoomOnTheVolume, {{"free", free_bytes}})
          : DeskText(Msg::kRoomOnTheVolumeUnknown, {{"reason", DescribeText(why)}});
  FlushReport();
  SayOnStderrAndInRecord(DeskText::Bytes("\n") +
                         DeskText(Msg::kStampFailed, {{"database", database.name},
                                                      {"statement", database.state.statements},
                                                      {"code", database.last_code},
                                                      {"read_only", ReadOnlyClause(database.name)},
                                                      {"room", room}}));
}

// The run's copy folder, when it holds no copy: a refused run leaves none.
void RemoveEmptyCopyFolder() {
  for (const RunDatabase& database : g_databases) {
    if (database.state.copied) {
      return;
    }
  }
  g_manifest.Close();
  g_progress.Close();
  g_copy_folder_handle.Close();
  SystemError why;
  if (!g_copy_folder.empty() && RemoveTreeIn(g_copies, g_copy_folder, &why)) {
    g_copy_folder.clear();
  }
}

}  // namespace

DeskText ProgramsText(const FileUse& use) {
  if (use.programs.empty()) {
    return DeskText(Msg::kAnotherProgram);
  }
  DeskText text;
  for (auto program = use.programs.rbegin(); program != use.programs.rend(); ++program) {
    const DeskText named(Msg::kProgramProcess,
                         {{"program", program->name.empty() ? DeskText(Msg::kAProgram)
                                                            : DeskText::Path(program->name)},
                          {"pid", program->pid}});
    text = text.empty() ? named : DeskText(Msg::kListOfMore, {{"first", named}, {"rest", text}});
  }
  return text;
}

std::optional<FileUse> FindDatabaseInUse(const std::vector<std::string>& databases) {
  for (const FileUse& use : CheckDatabaseInUse(databases, InUsePatience(), {})) {
    if (use.in_use) {
      return use;
    }
  }
  return std::nullopt;
}

namespace {

// The line with which the run's checked start refuses `use`.
DeskText InUseRefusal(const FileUse& use) {
  return DeskText(Msg::kInUseRefused, {{"file", use.name}, {"programs", ProgramsText(use)}});
}

}  // namespace

DeskText FindDatabasesInUse() {
  const std::optional<FileUse> use = FindDatabaseInUse(AllDatabases());
  return use ? InUseRefusal(*use) : DeskText();
}

DeskText WhyCopiesNotAsMade(const std::string& database, const File& copy_folder,
                            const std::string& copy_folder_name, Msg line) {
  std::string which;
  SystemError why;
  // This run's own manifest is read through the handle it writes with, which
  // on Windows shares no writing with another.
  Manifest own;
  const bool this_runs = copy_folder_name == g_copy_folder && g_manifest &&
                         g_manifest.Read(&own, &why) == ManifestRead::kRead;
  const CopyCheck check =
      CheckCopies(copy_folder, this_runs ? &own : nullptr, database, &which, &why);
  if (check == CopyCheck::kMatches) {
    return DeskText();
  }
  const DeskText what = check == CopyCheck::kNoManifest    ? DeskText(Msg::kCopyNoManifest)
                        : check == CopyCheck::kNotRecorded ? DeskText(Msg::kCopyNotRecorded)
                        : check == CopyCheck::kDiffers
                            ? DeskText(Msg::kCopyDiffersFromManifest)
                            : DeskText(Msg::kCopyCannotBeChecked, {{"reason", DescribeText(why)}});
  return DeskText(line, {{"copy", CopyFolderNamed(InFolder(CopyFolderPath(copy_folder_name), which),
                                                  copy_folder_name)},
                         {"database", database},
                         {"why", what}});
}

bool IdentityShowsLastStatement(DatabaseMark mark) {
  return mark == DatabaseMark::kUpgrading || mark == DatabaseMark::kPutBackPending;
}

DeskText ExplainIdentityUnreliableOn(const FileSystemKind& kind) {
  const DeskText named =
      kind.name.empty() ? DeskText() : DeskText(Msg::kInParentheses, {{"what", kind.name}});
  switch (kind.what) {
    case FileSystemClass::kLocalFineTimes:
      return DeskText();
    case FileSystemClass::kCoarseTimes:
      return DeskText(Msg::kOnCoarseTimes, {{"named", named}});
    case FileSystemClass::kNetwork:
      return DeskText(Msg::kOnNetworkShare, {{"named", named}});
    case FileSystemClass::kUnknown:
      break;
  }
  return DeskText(Msg::kOnUnknownFileSystem, {{"named", named}});
}

DeskText ExplainIdentityUnreliable(const std::string& database) {
  FileSystemKind kind;
  SystemError why;
  if (!FileSystemKindOf(database, &kind, &why)) {
    return DeskText(Msg::kCannotBeLookedAt, {{"reason", DescribeText(why)}});
  }
  return ExplainIdentityUnreliableOn(kind);
}

namespace {

// The copy folder `name` of dbupgrade-data/copies, opened without making anything.
File OpenLeftCopyFolder(const std::string& name) {
  SystemError why;
  const File copies = OpenExistingCopies();
  return copies && !name.empty() ? OpenFolderIn(copies, name, &why) : File();
}

// Whether the manifest of the copy folder `folder` names another file than
// the one now at `database`'s name: one put in its place since the copy is
// another program's change, whatever its engine files say.
bool ReplacedSinceCopy(const File& folder, const std::string& database) {
  Manifest manifest;
  FileStatus now;
  SystemError why;
  if (!folder || ReadManifest(folder, &manifest, &why) != ManifestRead::kRead) {
    return false;
  }
  const ManifestCopy* copy = FindCopy(manifest, database);
  // A file index of 0 is none the system gave.
  return copy != nullptr && copy->at_copy && copy->at_copy->file != 0 &&
         StatusOf(database, &now, &why) && now.exists &&
         (now.volume != copy->at_copy->volume || now.file != copy->at_copy->file);
}

LeftFileLook LookAtCutDatabase(const RunState& last, const DatabaseState& database) {
  const File folder = OpenLeftCopyFolder(last.copy_folder);
  if (ReplacedSinceCopy(folder, database.name)) {
    return LeftFileLook{FileFound::kChanged, DeskText(Msg::kReplacedSinceCopy)};
  }
  const std::optional<Progress> progress = folder ? ReadProgress(folder) : std::nullopt;
  if (!progress || progress->database != database.name) {
    return LeftFileLook{
        FileFound::kUnreliable,
        DeskText(Msg::kCannotTellSince, {{"reason", DeskText(Msg::kProgressUnread)}})};
  }
  EngineLook look;
  SystemError why;
  if (!LookAtEngineFiles(database.name, &look, &why)) {
    return LeftFileLook{FileFound::kCannotLook,
                        DeskText(Msg::kCannotBeLookedAt, {{"reason", DescribeText(why)}})};
  }
  switch (JudgeCutDatabase(progress->counter, look.header.mode, look.hot_journal,
                           look.counter_before)) {
    case CutEvidence::kAsLeft:
      return LeftFileLook{};
    case CutEvidence::kChanged:
      return LeftFileLook{FileFound::kChanged, DeskText(Msg::kChangedSince)};
    case CutEvidence::kCannotTell:
      break;
  }
  return LeftFileLook{
      FileFound::kUnreliable,
      DeskText(Msg::kCannotTellSince, {{"reason", DeskText(look.header.mode == JournalMode::kWal
                                                               ? Msg::kKeptInWriteAheadLog
                                                               : Msg::kCounterNoEvidence)}})};
}

}  // namespace

LeftFileLook LookAtLeftDatabase(const RunState& last, const DatabaseState& database) {
  if (database.mark == DatabaseMark::kUpgrading) {
    return LookAtCutDatabase(last, database);
  }
  DatabaseIdentity now;
  SystemError why;
  if (!IdentifyDatabase(database.name, &now, &why)) {
    return LeftFileLook{FileFound::kCannotLook,
                        DeskText(Msg::kCannotBeLookedAt, {{"reason", DescribeText(why)}})};
  }
  if (now != database.identity) {
    return LeftFileLook{FileFound::kChanged, DeskText(Msg::kChangedSince)};
  }
  const DeskText unreliable =
      now.file.exists ? ExplainIdentityUnreliable(database.name) : DeskText();
  return unreliable.empty() ? LeftFileLook{} : LeftFileLook{FileFound::kUnreliable, unreliable};
}

void TakeProgressOf(RunState* state) {
  for (DatabaseState& database : state->databases) {
    // A begun put-back is finished and said as ever, its copy gone in.
    const bool unfinished =
        database.mark == DatabaseMark::kUpgrading || database.mark == DatabaseMark::kPutBackPending;
    if (!unfinished || !database.copied) {
      continue;
    }
    const File folder = OpenLeftCopyFolder(state->copy_folder);
    Manifest manifest;
    SystemError why;
    const ManifestCopy* copy =
        folder && ReadManifest(folder, &manifest, &why) == ManifestRead::kRead
            ? FindCopy(manifest, database.name)
            : nullptr;
    // Closed in the manifest, which needs no room of the disk, after the
    // state's last write: a full disk may have stopped the state since.
    if (copy != nullptr && !LeftHalfUpgraded(manifest, database.name)) {
      database.mark =
          copy->closed == CopyClosed::kStamped ? DatabaseMark::kStamped : DatabaseMark::kPutBack;
      continue;
    }
    if (database.mark != DatabaseMark::kUpgrading) {
      continue;
    }
    const std::optional<Progress> progress = folder ? ReadProgress(folder) : std::nullopt;
    if (progress && progress->database == database.name) {
      database.step = progress->step;
      database.statements = progress->next_statement - 1;
    }
  }
}

DeskText ReadOnlyClause(const std::string& database) {
  return IsReadOnlyFile(database) ? DeskText(Msg::kIsReadOnly, {{"database", database}})
                                  : DeskText();
}

int PickStatusThatCounts(int a, int b) {
  static const int kOrder[] = {
      kExitNoLibrary, kExitHalfUpgradeLeft, kExitCutRunAwaitsChoice, kExitNeedsAPerson,
      kExitRefused,   kExitPutBack,         kExitRunWouldChange,     kExitDone};
  for (const int status : kOrder) {
    if (a == status || b == status) {
      return status;
    }
  }
  return a;
}

void RefuseRun(int status, EndReason reason, const DeskText& line) {
  SayOnStderrAndInRecord(line);
  EndRun(status, reason);
}

void WatchTheRun() {
  SystemError why;
  if (!WatchForStopRequests(OnConsoleEnding, &why)) {
    SayOnStderrAndInRecord(DeskText(Msg::kCannotWatchCtrlC, {{"reason", DescribeText(why)}}));
  }
  WatchStatements(StatementWatch{StopRequestedNow, OnStatementRan});
  DescribeDatabasesWith(DescribeDatabasesInResult);
}

File OpenExistingCopies() {
  SystemError why;
  const File data = OpenFolder(kDataFolderName, &why);
  return data ? OpenFolderIn(data, kCopiesName, &why) : File();
}

std::optional<UnfinishedCopies> FindCopiesLeftUnfinished() {
  const File copies = OpenExistingCopies();
  return copies ? FindUnfinishedCopies(copies) : std::nullopt;
}

DeskText UnfinishedCopiesLine(const UnfinishedCopies& unfinished) {
  const DeskText folder = CopyFolderAt(unfinished.folder);
  return unfinished.database.empty()
             ? DeskText(Msg::kStateLostManifestUnread, {{"folder", folder}})
             : DeskText(Msg::kStateLostHalfUpgrade,
                        {{"folder", folder}, {"database", unfinished.database}});
}

// Copy folders that a run cut while it made its first copy hold no one's
// data: they go, but the one the last run names, which it may yet fill.
void DiscardCopyFoldersWithoutCopies(const std::optional<RunState>& last_run) {
  const File copies = OpenExistingCopies();
  if (!copies) {
    return;
  }
  for (const std::string& folder : FindCopyFoldersWithoutCopies(copies)) {
    SystemError ignored;
    if (!last_run || folder != last_run->copy_folder) {
      (void)RemoveTreeIn(copies, folder, &ignored);
    }
  }
}

void FinishWhatTheLastRunLeft(const std::optional<RunState>& last_run, bool start_version_given) {
  DiscardCopyFoldersWithoutCopies(last_run);
  if (!last_run) {
    // Without the state, the manifests alone tell whether a run before left
    // a half upgrade, over which the steps must not run again.
    const std::optional<UnfinishedCopies> unfinished = FindCopiesLeftUnfinished();
    if (unfinished && !start_version_given) {
      SayOnStderrAndInRecord(UnfinishedCopiesLine(*unfinished));
      EndRun(kExitCutRunAwaitsChoice, EndReason::kRecordUnreadable);
    }
    return;
  }
  RunState last = *last_run;
  TakeProgressOf(&last);
  g_kept_copies = last.kept_copies;
  const DeskText cut_run = CutRunLine(last);
  if (!cut_run.empty()) {
    SayOnStderrAndInRecord(cut_run);
  }
  for (const DatabaseState& database : last.databases) {
    LeftOverFacts facts;
    facts.mark = database.mark;
    facts.copied = database.copied;
    facts.start_version_given = start_version_given;
    SystemError why;
    // Closed by hand before each end of the run below: EndRun exits, and an
    // exit closes no local.
    File folder;
    PutBackObstacle not_now;
    LeftOverPlan plan = PlanLeftOver(facts);
    while (plan.step == LeftOverStep::kLookAtCopy || plan.step == LeftOverStep::kLookAtFile) {
      if (plan.step == LeftOverStep::kLookAtCopy) {
        folder = [&] {
          const File copies = OpenCopies(&why);
          return copies ? OpenFolderIn(copies, last.copy_folder, &why) : File();
        }();
        FileStatus copy;
        facts.copy = !folder || !StatusIn(folder, database.name, &copy, &why)
                         ? CopyFound::kFolderUnreadable
                     : copy.exists ? CopyFound::kThere
                                   : CopyFound::kMissing;
      } else {
        const std::optional<FileUse> use = LookAtDatabases({database.name});
        facts.in_use = use.has_value();
        if (use) {
          facts.file = FileFound::kCannotLook;
          not_now.why = DeskText(Msg::kIsOpenIn, {{"programs", ProgramsText(*use)}});
        } else {
          const LeftFileLook look = LookAtLeftDatabase(last, database);
          facts.file = look.found;
          not_now.why = look.why;
        }
      }
      plan = PlanLeftOver(facts);
    }
    if (plan.step != LeftOverStep::kPutBack && plan.step != LeftOverStep::kPutBackDone) {
      folder.Close();
    }
    switch (plan.step) {
      case LeftOverStep::kLookAtCopy:
      case LeftOverStep::kLookAtFile:
      case LeftOverStep::kNone:
      case LeftOverStep::kLetGo:
        continue;
      case LeftOverStep::kCannotOpenCopy:
        RefuseRun(plan.ends_with, PickRefusalReason(why, EndReason::kCopyUnreadable),
                  DeskText(Msg::kCannotOpenCopy, {{"database", database.name},
                                                  {"folder", CopyFolderAt(last.copy_folder)},
                                                  {"reason", DescribeText(why)}}));
      case LeftOverStep::kCopyMissing:
        NoteLeftDatabases(last, last.databases, g_kept_copies);
        SayOnStderrAndInRecord(
            DeskText(Msg::kCopyMissing, {{"run", RunOf(last)},
                                         {"database", database.name},
                                         {"folder", CopyFolderPath(last.copy_folder)}}));
        EndRun(kExitCutRunAwaitsChoice, EndReason::kNoCopy);
      case LeftOverStep::kWaitForClient:
        // This run's state keeps what awaits, for the next run.
        NoteLeftDatabases(last, last.databases, g_kept_copies);
        SayOnStderrAndInRecord(HalfUpgradeLine(database.name, not_now.why));
        EndRun(kExitHalfUpgradeLeft, EndReason::kHalfUpgradeLeft);
      case LeftOverStep::kAwaitChoice:
        NoteLeftDatabases(last, last.databases, g_kept_copies);
        SayOnStderrAndInRecord(ChoiceLine(last, database, not_now.why));
        EndRun(kExitCutRunAwaitsChoice, facts.file == FileFound::kChanged ? EndReason::kForeignWrite
                                                                          : EndReason::kCannotTell);
      case LeftOverStep::kPutBack:
      case LeftOverStep::kPutBackDone:
        break;
    }
    if (!GuardStillHeld(false)) {
      folder.Close();
      // This database and those after it still await their put-backs.
      NoteLeftDatabases(last,
                        std::vector<DatabaseState>(&database, std::as_const(last).databases.data() +
                                                                  last.databases.size()),
                        g_kept_copies);
      EndRun(kExitHalfUpgradeLeft, EndReason::kGuardLost);
    }
    if (plan.step == LeftOverStep::kPutBack &&
        !CopiesAsMade(database.name, folder, last.copy_folder)) {
      NoteLeftDatabases(last, last.databases, g_kept_copies);
      EndRun(kExitCutRunAwaitsChoice, EndReason::kCopyMismatch);
    }
    DatabaseState put = database;
    put.mark = DatabaseMark::kPutBackBegun;
    NoteLeftDatabases(last, {put}, g_kept_copies);
    ManifestFile manifest;
    SystemError ignored;
    (void)manifest.Open(folder, &ignored);
    if (plan.step == LeftOverStep::kPutBack) {
      const bool done = PutBackFrom(database.name, folder, last.copy_folder,
                                    database.mark == DatabaseMark::kPutBackBegun);
      folder.Close();
      if (!done) {
        EndRun(kExitHalfUpgradeLeft, EndReason::kHalfUpgradeLeft);
      }
    }
    CloseInManifest(&manifest, database.name, CopyClosed::kPutBack);
    SayOnStderrAndInRecord(
        DeskText(Msg::kPutBackDone, {{"database", database.name}, {"run", RunOf(last)}}));
    NoteDatabases(std::string(), {}, g_kept_copies, true);
  }
}

namespace {

// A database that is a link or has a second name is refused before any write:
// its copy put back would replace the name, and the file it leads to would
// stay half upgraded. The line that says so of the first; empty when none is.
DeskText FindDatabaseNotPlain(EndReason* reason) {
  for (const RunDatabase& database : g_databases) {
    SystemError why;
    if (!IsPlainFile(database.name, &why)) {
      *reason = EndReason::kLink;
      return DeskText(Msg::kDatabaseNotPlain,
                      {{"file", database.name}, {"reason", DescribeText(why)}});
    }
  }
  return DeskText();
}

void RefuseDatabasesNotPlain() {
  EndReason reason = EndReason::kLink;
  if (const DeskText refusal = FindDatabaseNotPlain(&reason); !refusal.empty()) {
    RefuseRun(kExitNeedsAPerson, reason, refusal);
  }
}

// Why the run refuses this folder before it looks for other programs: no
// halvodb.dat, a database that is no plain file, or one that Windows
// redirects, with its word in `*reason`; empty when it does not.
DeskText FindWhyNotTheClientsFolder(EndReason* reason) {
  FileStatus main;
  SystemError why;
  if (!StatusOf(kMainDatabaseFile, &main, &why)) {
    *reason = PickRefusalReason(why, EndReason::kCannotLook);
    return DeskText(Msg::kCannotLookAt,
                    {{"file", kMainDatabaseFile}, {"reason", DescribeText(why)}});
  }
  if (!main.exists) {
    *reason = EndReason::kNotClientFolder;
    return DeskText(Msg::kNotTheClientsFolder,
                    {{"file", kMainDatabaseFile}, {"folder", CurrentFolderText()}});
  }
  if (const DeskText not_plain = FindDatabaseNotPlain(reason); !not_plain.empty()) {
    return not_plain;
  }
  *reason = EndReason::kRedirected;
  return FindDatabasesRedirected();
}

}  // namespace

DeskText FindDatabasesRedirected() {
  const std::optional<RedirectedFile> redirected = FindRedirectedCopy(AllDatabases());
  return redirected ? DeskText(Msg::kDatabaseRedirected,
                               {{"here", DeskText::Path(redirected->here)},
                                {"redirected", DeskText::Path(redirected->redirected)}})
                    : DeskText();
}

DeskText CheckTheFolderBeforeMakingAnything(bool restore) {
  SystemError why;
  bool missing = false;
  // A --restore cut between its renames leaves halvodb.dat moved aside into
  // the tool's folder, which this run or --restore puts back first.
  if (OpenDataFolder(false, &why, &missing) || !missing) {
    return DeskText();
  }
  // No result is written before the guard: the reason goes unsaid.
  EndReason unsaid = EndReason::kNotClientFolder;
  if (!restore) {
    return FindWhyNotTheClientsFolder(&unsaid);
  }
  FileStatus main;
  if (!StatusOf(kMainDatabaseFile, &main, &why)) {
    return DeskText();
  }
  if (const DeskText not_plain = FindDatabaseNotPlain(&unsaid); !not_plain.empty()) {
    return not_plain;
  }
  // A client's folder never yet upgraded: --restore looks for other programs
  // under the guard, as ever, before it finds no copy.
  return main.exists ? DeskText() : DeskText(Msg::kNoCopyIn, {{"folder", kDataFolderName}});
}

bool IsEmptyArbitrageFile(const DatabaseIdentity& identity) {
  return identity.file.exists && identity.file.size == 0 && identity.companions.empty();
}

void CheckTheStart() {
  SystemError why;
  EndReason reason = EndReason::kNotClientFolder;
  if (const DeskText refusal = FindWhyNotTheClientsFolder(&reason); !refusal.empty()) {
    RefuseRun(kExitNeedsAPerson, reason, refusal);
  }
  if (const std::optional<FileUse> use = LookAtDatabases(AllDatabases())) {
    RefuseRun(kExitRefused, EndReason::kInUse, InUseRefusal(*use));
  }
  std::uint64_t total = 0;
  for (RunDatabase& database : g_databases) {
    FileStatus status;
    if (!StatusOf(database.name, &status, &why)) {
      RefuseRun(
          PickRefusalStatus(why), PickRefusalReason(why, EndReason::kCannotLook),
          DeskText(Msg::kCannotLookAt, {{"file", database.name}, {"reason", DescribeText(why)}}));
    }
    DatabaseIdentity identity;
    database.here = status.exists && !(std::string(database.name) == kArbitrageDatabaseFile &&
                                       IdentifyDatabase(database.name, &identity, &why) &&
                                       IsEmptyArbitrageFile(identity));
    if (!database.here) {
      continue;
    }
    database.held = OpenToRead(database.name, &why);
    if (!database.held) {
      RefuseRun(
          PickRefusalStatus(why), PickRefusalReason(why, EndReason::kCannotLook),
          DeskText(Msg::kCannotRead, {{"file", database.name}, {"reason", DescribeText(why)}}));
    }
    total += status.size + ChangeCompanionBytes(database.name);
  }
  const RoomCheck room = CheckRoomForCopies(total);
  if (room.outcome != RoomCheck::kEnough) {
    RefuseRun(kExitNeedsAPerson,
              room.outcome == RoomCheck::kNoRoom ? EndReason::kNoRoom : EndReason::kRoomUnknown,
              room.refusal);
  }
}

bool BeginDatabase(const char* database, std::optional<std::int32_t> version_before, bool writes) {
  for (RunDatabase& candidate : g_databases) {
    if (std::string(candidate.name) == database) {
      g_current = &candidate;
    }
  }
  RunDatabase& current = *g_current;
  current.begun = true;
  current.version_before = version_before;
  current.state = DatabaseState{};
  current.state.name = database;
  current.state.version_before = version_before;
  SystemError why;
  // Without the guard no statement runs: there is nothing to copy for.
  if (writes && current.here && GuardStillHeld(false)) {
    if (!CopyWithCompanions(&current, &why)) {
      g_current = nullptr;
      current.begun = false;
      RemoveEmptyCopyFolder();
      const DeskText line =
          DeskText(Msg::kCopyFailed, {{"database", database}, {"reason", DescribeText(why)}});
      // Once another database was written the run cannot end as refused.
      for (const RunDatabase& other : g_databases) {
        if (&other != &current && other.begun && (other.state.copied || other.stamped)) {
          SayOnStderrAndInRecord(line);
          return false;
        }
      }
      RefuseRun(PickRefusalStatus(why), PickRefusalReason(why, EndReason::kCopyFailed), line);
    }
    current.state.copied = true;
  }
  // Empty when it cannot be had: the end then finds the database changed and
  // puts it back, or leaves it pending when it cannot be looked at either.
  (void)IdentifyDatabase(database, &current.state.identity, &why);
  current.at_copy = current.state.identity;
  current.after_last = current.state.identity.file;
  if (current.state.copied) {
    // The first slot before the state names the copy: a run cut after it
    // finds how far this one went.
    DatabaseHeader header;
    FileStatus status;
    current.progress = Progress{};
    current.progress.database = database;
    if (ReadHeaderOf(current.held, &header, &why) && header.mode == JournalMode::kRollback) {
      current.progress.counter = header.change_counter;
    }
    current.progress.size = StatusOfOpen(current.held, &status, &why) ? status.size : 0;
    if (!g_progress.Write(current.progress, &why)) {
      current.progress.counter.reset();
    }
    // The state names the copy before the first write: a run cut after it
    // finds what to put back.
    WriteDatabases(true);
  }
  g_half_upgrade_possible = current.state.copied;
  return true;
}

int EndDatabase(bool stamped, std::int32_t version_after, ConnectionAtEnd at_end,
                const std::function<void()>& close_connection) {
  RunDatabase& current = *g_current;
  g_current = nullptr;
  bool closed = false;
  const auto close_once = [&] {
    if (!closed) {
      closed = true;
      close_connection();
    }
  };
  if (at_end == ConnectionAtEnd::kClosed) {
    close_once();
    // The engine ends its last commit by emptying its journal: one still hot
    // after the close is undone at the next read, the stamp with it.
    SystemError why;
    bool hot = false;
    if (stamped && current.here && !current.commit_unfinished && !current.written_by_another &&
        (!HasHotJournal(current.name, &hot, &why) || hot)) {
      current.commit_unfinished = true;
      FlushReport();
      SayOnStderrAndInRecord(DeskText::Bytes("\n") +
                             DeskText(Msg::kCommitUnfinishedAtClose,
                                      {{"database", current.name},
                                       {"journal", std::string(current.name) + kJournalSuffix}}));
    }
  }
  if (current.written_by_another) {
    // The other program's write stays, and so does the copy: a choice awaits.
    current.outcome = DeskText(Msg::kOutcomeInDoubt);
    return EndedFor(&current, kExitCutRunAwaitsChoice, EndReason::kForeignWrite);
  }
  // The engine undoes an unfinished commit at its next read: not stamped.
  stamped = stamped && !current.commit_unfinished;
  if (stamped) {
    current.stamped = version_after;
    if (current.state.copied) {
      CloseInManifest(&g_manifest, current.name, CopyClosed::kStamped);
    }
    MarkDatabase(&current, DatabaseMark::kStamped);
    g_half_upgrade_possible = false;
    return kExitDone;
  }
  if (!current.here) {
    current.outcome = DeskText(Msg::kOutcomeNotHere);
    return kExitDone;
  }
  // The stamp ran last and failed: said before the put-back frees any room.
  if (current.state.step == version_after && current.last_code != 0) {
    SayTheStampFailed(current);
  }
  if (!current.state.copied) {
    // Only its stamp was to be written: nothing else changed.
    current.outcome = DeskText(Msg::kOutcomeLeftAsItWas);
    return EndedFor(&current, kExitPutBack, WhyNotStamped(current));
  }
  close_once();
  // Closed after the connection: closing a descriptor of the file lets go of
  // the library's locks on it.
  current.held.Close();
  // The close is the tool's last change to it: the engine may end its log there.
  SystemError why;
  PutBackObstacle not_now;
  if (!IdentifyDatabase(current.name, &current.state.identity, &why)) {
    not_now.why = DeskText(Msg::kCannotBeLookedAt, {{"reason", DescribeText(why)}});
  } else {
    not_now = FindWhyPutBackWaits(current.state);
  }
  if (!not_now.why.empty()) {
    MarkDatabase(&current, DatabaseMark::kPutBackPending);
    SayOnStderrAndInRecord(HalfUpgradeLine(current.name, not_now.why));
    current.outcome = DeskText(Msg::kOutcomePending);
    return EndedFor(&current, kExitHalfUpgradeLeft, EndReason::kHalfUpgradeLeft);
  }
  // No statement changed it (each failed before it wrote): there is nothing
  // to put back, which a folder that cannot be written would refuse.
  if (current.state.identity == current.at_copy) {
    MarkDatabase(&current, DatabaseMark::kPutBack);
    g_half_upgrade_possible = false;
    current.outcome = DeskText(Msg::kOutcomeLeftAsItWas);
    return EndedFor(&current, kExitPutBack, WhyNotStamped(current));
  }
  if (!CopiesAsMade(current.name, g_copy_folder_handle, g_copy_folder)) {
    MarkDatabase(&current, DatabaseMark::kPutBackPending);
    current.outcome = DeskText(Msg::kOutcomePending);
    return EndedFor(&current, kExitCutRunAwaitsChoice, EndReason::kCopyMismatch);
  }
  MarkDatabase(&current, DatabaseMark::kPutBackBegun);
  if (!PutBackFrom(current.name, g_copy_folder_handle, g_copy_folder, false)) {
    current.outcome = DeskText(Msg::kOutcomeBegun);
    return EndedFor(&current, kExitHalfUpgradeLeft, EndReason::kHalfUpgradeLeft);
  }
  CloseInManifest(&g_manifest, current.name, CopyClosed::kPutBack);
  MarkDatabase(&current, DatabaseMark::kPutBack);
  g_half_upgrade_possible = false;
  current.outcome = DeskText(Msg::kOutcomePutBack);
  return EndedFor(&current, kExitPutBack, WhyNotStamped(current));
}

namespace {

// The copy folder that FinishRestoresLeftBegun finished a --restore from
// last; empty when it finished none.
std::string g_restore_finished_from;

// The command is --restore; the copy folder it put a database back from.
bool g_restoring = false;
std::string g_restored_from;

// --restore put `database` back from the copy folder `folder`.
void NoteRestored(const std::string& database, const std::string& folder) {
  if (!g_restoring) {
    return;
  }
  for (RunDatabase& candidate : g_databases) {
    if (candidate.name == database) {
      candidate.restored = true;
    }
  }
  g_restored_from = folder;
}

// Puts `database` back from its copies in the copy folder `folder`, whose
// manifest reads `manifest`, the files it replaces moved aside into the
// folder's replaced-by-restore. After a --restore cut between its renames,
// only the copies not yet in place go in: the companions' copies go in before
// the database's, and once any is in place every file they replace was moved.
bool PutRestoredCopyIn(const std::string& database, const File& folder, const Manifest& manifest,
                       SystemError* why) {
  const File replaced = OpenReplaced(folder, kReplacedByRestoreName, why);
  if (!replaced) {
    return false;
  }
  bool partly_in = false;
  if (!FindCopiesPartlyInPlace(database, folder, manifest, &partly_in, why)) {
    return false;
  }
  if (partly_in) {
    return PutRemainingCopiesInPlace(database, folder, why) && Sync(replaced, why);
  }
  FileStatus current;
  std::vector<std::string> moved;
  return StatusOf(database, &current, why) &&
         (!current.exists || MoveAside(database, replaced, why)) &&
         PutBack(database, folder, replaced, &moved, why);
}

// Puts `database` back from the copy folder `folder_name` (open as `folder`)
// between its manifest's restore-begun record, synced before the first
// rename, and its restored record; `finishing` one that a --restore cut
// short began. Says what was done, or why it could not be (also in `*why`).
bool RestoreDatabaseFrom(const std::string& database, const File& folder,
                         const std::string& folder_name, bool finishing, SystemError* why) {
  ManifestFile manifest;
  Manifest read;
  // Read before it is opened to append to, write-only.
  const bool done =
      ReadManifest(folder, &read, why) == ManifestRead::kRead && manifest.Open(folder, why) &&
      (finishing || manifest.Append(FormatRestoreRecord(database, CopyRestore::kBegun), why)) &&
      PutRestoredCopyIn(database, folder, read, why);
  if (done) {
    // Without it the restore stays begun: the next start finds the copies in
    // place and only syncs them.
    SystemError ignored;
    (void)manifest.Append(FormatRestoreRecord(database, CopyRestore::kDone), &ignored);
  }
  manifest.Close();
  const std::string path = CopyFolderPath(folder_name);
  const std::string kept = InFolder(path, kReplacedByRestoreName);
  if (!done) {
    SayOnStderrAndInRecord(DeskText(finishing ? Msg::kCannotFinishRestore : Msg::kCannotRestore,
                                    {{"file", database},
                                     {"folder", CopyFolderAt(folder_name)},
                                     {"reason", DescribeText(*why)}}));
  } else if (finishing) {
    SayOnStderrAndInRecord(
        DeskText(Msg::kRestoreFinished,
                 {{"file", database}, {"folder", CopyFolderAt(folder_name)}, {"kept", kept}}));
  } else if (const ManifestCopy* copy = FindCopy(read, database);
             copy != nullptr && copy->at_copy && copy->at_copy->version) {
    SayOnStderrAndInRecord(
        DeskText(Msg::kRestoredAtVersion, {{"file", database},
                                           {"version", *copy->at_copy->version},
                                           {"made", CopyFolderShownTime(folder_name)},
                                           {"kept", kept}}));
  } else {
    SayOnStderrAndInRecord(
        DeskText(Msg::kRestored,
                 {{"file", database}, {"made", CopyFolderShownTime(folder_name)}, {"kept", kept}}));
  }
  return done;
}

// The copy folder that --restore puts back from: the one that a --restore
// cut short was just finished from; else the oldest whose manifest leaves a
// database half upgraded (`*half_upgrade`), whose copies are from before the
// earliest run left unfinished; else the newest of the copies kept, the last
// run's and those a --restore began from, which a second --restore finds
// used up. `*half_upgrade` is left none when it is that newest anyway. Empty
// when there is none.
std::string ChooseCopiesToRestore(const std::optional<RunState>& last_run, const File& copies,
                                  std::optional<UnfinishedCopies>* half_upgrade) {
  if (!g_restore_finished_from.empty()) {
    return g_restore_finished_from;
  }
  std::vector<std::string> made;
  if (last_run) {
    made = last_run->kept_copies;
    made.push_back(last_run->copy_folder);
  }
  if (copies) {
    made.push_back(FindNewestRestoredFrom(copies));
  }
  std::string newest;
  for (const std::string& folder : made) {
    if (IsCopyFolderName(folder) && (newest.empty() || CopyFolderOlder(newest, folder))) {
      newest = folder;
    }
  }
  *half_upgrade = copies ? FindOldestHalfUpgrade(copies) : std::nullopt;
  if (!*half_upgrade) {
    return newest;
  }
  const std::string oldest = (*half_upgrade)->folder;
  if (oldest == newest) {
    half_upgrade->reset();
  }
  return oldest;
}

// The databases that `last_run` left, but `database`, now put back from a
// copy made before them all: none of them is left to finish. Noted in this
// run's state.
void LetGoOfRestored(std::optional<RunState>* last_run, const std::string& database) {
  if (!*last_run) {
    return;
  }
  RunState& last = **last_run;
  last.databases.erase(
      std::remove_if(last.databases.begin(), last.databases.end(),
                     [&](const DatabaseState& left) { return left.name == database; }),
      last.databases.end());
  NoteLeftDatabases(last, last.databases, g_kept_copies);
}

}  // namespace

void FinishRestoresLeftBegun(std::optional<RunState>* last_run) {
  const File copies = OpenExistingCopies();
  if (!copies) {
    return;
  }
  for (const RestoreLeftBegun& begun : FindRestoresLeftBegun(copies)) {
    SystemError why;
    // Closed by hand before the run ends: EndRun exits, and an exit closes no local.
    File folder = OpenFolderIn(copies, begun.folder, &why);
    DeskText not_now = folder ? DeskText() : DescribeText(why);
    const int refusal = folder ? kExitRefused : PickRefusalStatus(why);
    const EndReason reason =
        folder ? EndReason::kInUse : PickRefusalReason(why, EndReason::kCopyUnreadable);
    if (const std::optional<FileUse> use =
            folder ? LookAtDatabases({begun.database}) : std::nullopt) {
      not_now = DeskText(Msg::kIsOpenIn, {{"programs", ProgramsText(*use)}});
    }
    if (!not_now.empty()) {
      folder.Close();
      RefuseRun(refusal, reason,
                DeskText(Msg::kCannotFinishRestore, {{"file", begun.database},
                                                     {"folder", CopyFolderAt(begun.folder)},
                                                     {"reason", not_now}}));
    }
    // A lost guard stops the run as a stop request does.
    if (!GuardStillHeld(false)) {
      folder.Close();
      EndRun(kExitRefused, EndReason::kGuardLost);
    }
    if (!CopiesAsMade(begun.database, folder, begun.folder, Msg::kRestoreCopyUnverified)) {
      folder.Close();
      EndRun(kExitNeedsAPerson, EndReason::kCopyMismatch);
    }
    if (!RestoreDatabaseFrom(begun.database, folder, begun.folder, true, &why)) {
      folder.Close();
      EndRun(PickRefusalStatus(why), PickRefusalReason(why, EndReason::kRestoreFailed));
    }
    folder.Close();
    g_restore_finished_from = begun.folder;
    NoteRestored(begun.database, begun.folder);
    if (*last_run) {
      g_kept_copies = (*last_run)->kept_copies;
    }
    LetGoOfRestored(last_run, begun.database);
  }
}

void RestoreNewestCopies(std::optional<RunState> last_run) {
  g_restoring = true;
  FinishRestoresLeftBegun(&last_run);
  if (last_run) {
    g_kept_copies = last_run->kept_copies;
  }
  RefuseDatabasesNotPlain();
  if (const std::optional<FileUse> use = LookAtDatabases(AllDatabases())) {
    RefuseRun(
        kExitRefused, EndReason::kInUse,
        DeskText(Msg::kRestoreInUse, {{"file", use->name}, {"programs", ProgramsText(*use)}}));
  }
  g_copies = OpenExistingCopies();
  std::optional<UnfinishedCopies> half_upgrade;
  const std::string chosen = ChooseCopiesToRestore(last_run, g_copies, &half_upgrade);
  SystemError why;
  // Closed by hand before the run ends: EndRun exits, and an exit closes no local.
  File folder = g_copies && !chosen.empty() ? OpenFolderIn(g_copies, chosen, &why) : File();
  if (!folder) {
    RefuseRun(
        chosen.empty() ? kExitNeedsAPerson : PickRefusalStatus(why),
        chosen.empty() ? EndReason::kNoCopy : PickRefusalReason(why, EndReason::kCopyUnreadable),
        chosen.empty() ? DeskText(Msg::kNoCopyIn, {{"folder", kDataFolderName}})
                       : DeskText(Msg::kNoCopyBecause, {{"reason", DescribeText(why)}}));
  }
  // A lost guard stops the run as a stop request does.
  if (!GuardStillHeld(false)) {
    folder.Close();
    EndRun(kExitRefused, EndReason::kGuardLost);
  }
  // Every copy is checked against the manifest before any is put back: one
  // that it does not vouch for stops the restore with nothing replaced.
  for (const RunDatabase& database : g_databases) {
    FileStatus copy;
    if (StatusIn(folder, database.name, &copy, &why) && copy.exists &&
        !CopiesAsMade(database.name, folder, chosen, Msg::kRestoreCopyUnverified)) {
      folder.Close();
      EndRun(kExitNeedsAPerson, EndReason::kCopyMismatch);
    }
  }
  bool any = !g_restore_finished_from.empty();
  bool restored = any;
  for (const RunDatabase& database : g_databases) {
    FileStatus copy;
    if (!StatusIn(folder, database.name, &copy, &why) || !copy.exists) {
      continue;
    }
    if (StopAskedOrGuardLost(false)) {
      folder.Close();
      SayOnStderrAndInRecord(DeskText(Msg::kRestoreStopped, {{"file", database.name}}));
      // Refused only while nothing was put back; after that, stopped.
      EndRun(restored ? kExitPutBack : kExitRefused,
             g_guard_lost ? EndReason::kGuardLost : EndReason::kStopped);
    }
    if (!any) {
      if (half_upgrade) {
        SayOnStderrAndInRecord(DeskText(
            Msg::kRestoreFromBeforeHalfUpgrade,
            {{"made", CopyFolderShownTime(chosen)}, {"database", half_upgrade->database}}));
      }
      // The copies kept from runs after the one put back hold what this
      // restore undoes: a second --restore finds this folder's copies used up
      // rather than put those back.
      g_kept_copies.erase(
          std::remove_if(g_kept_copies.begin(), g_kept_copies.end(),
                         [&](const std::string& kept) { return CopyFolderOlder(chosen, kept); }),
          g_kept_copies.end());
      if (last_run) {
        NoteLeftDatabases(*last_run, last_run->databases, g_kept_copies);
      } else {
        WriteDatabases(true);
      }
    }
    any = true;
    if (!RestoreDatabaseFrom(database.name, folder, chosen, false, &why)) {
      folder.Close();
      EndRun(PickRefusalStatus(why), PickRefusalReason(why, EndReason::kRestoreFailed));
    }
    LetGoOfRestored(&last_run, database.name);
    restored = true;
    NoteRestored(database.name, chosen);
  }
  folder.Close();
  if (!any) {
    RefuseRun(kExitNeedsAPerson, EndReason::kNoCopy,
              DeskText(Msg::kNoCopyIn, {{"folder", CopyFolderAt(chosen)}}));
  }
  // What the last run left of a database that had no copy here is let go,
  // as before.
  WriteDatabases(true);
  EndRun(kExitDone, EndReason::kDone);
}

void EndWholeRun(int status, EndReason otherwise) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
  char took[32];
  if (!FormatWhole(took, sizeof took, "%.1f", seconds)) {
    took[0] = '?';
    took[1] = '\0';
  }
  // Every record of the run's manifest and progress is written: closed now,
  // so that the next run may remove its folder at once (Windows removes no
  // folder that holds an open file).
  g_manifest.Close();
  g_progress.Close();
  SystemError why;
  std::vector<DeskText> after_summary;
  // A database that reached its stamp in a run that put the other back keeps
  // its copy, the one way back from its upgrade.
  bool stamped_copy = false;
  for (const RunDatabase& database : g_databases) {
    stamped_copy =
        stamped_copy || (database.state.copied && database.state.mark == DatabaseMark::kStamped);
  }
  bool copies_used_up = false;
  if (!g_copy_folder.empty() && (status == kExitDone || (status == kExitPutBack && stamped_copy))) {
    g_kept_copies.push_back(g_copy_folder);
    if (!KeepNewestCopies(g_copies, g_kept_copies, kCopiesKept, &why)) {
      after_summary.push_back(DeskText(Msg::kCannotRemoveOldCopy, {{"reason", DescribeText(why)}}));
    }
    if (g_kept_copies.size() > kCopiesKept) {
      g_kept_copies.erase(g_kept_copies.begin(),
                          g_kept_copies.end() - static_cast<std::ptrdiff_t>(kCopiesKept));
    }
  } else if (!g_copy_folder.empty() && status == kExitPutBack) {
    // Each database was put back: its copy is in place again, and what the
    // half upgrade left beside it holds nothing of the client's.
    g_copy_folder_handle.Close();
    if (RemoveTreeIn(g_copies, g_copy_folder, &why)) {
      g_copy_folder.clear();
      copies_used_up = true;
    }
  }
  const RunDatabase& main = g_databases[0];
  const RunDatabase& arbitrage = g_databases[1];
  // The statements of a database that is not here fail, each still
  // reported: counted, they would make every run of a desk without it look failed.
  std::uint64_t failed = 0;
  for (const RunDatabase& database : g_databases) {
    if (database.here) {
      failed += database.failed_statements;
    }
  }
  // The summary names the copy folder only while it is there.
  const DeskText copies = copies_used_up ? DeskText(Msg::kCopiesUsedUp)
                          : g_copy_folder.empty()
                              ? DeskText(Msg::kNoCopyMade)
                              : DeskText(Msg::kCopiesIn, {{"folder", CopyFolderAt(g_copy_folder)}});
  // A stop that came after the last statement before it (during a stamp,
  // or between the databases) is said here, on a line of its own where the
  // report above ends mid-line, as is the summary.
  const bool stop_said = SayWhatStopped(true);
  const DeskText line = (stop_said ? DeskText() : DeskText::Bytes("\n")) +
                        DeskText(Msg::kSummary, {{"main", main.name},
                                                 {"main_outcome", OutcomeText(main)},
                                                 {"arbitrage", arbitrage.name},
                                                 {"arbitrage_outcome", OutcomeText(arbitrage)},
                                                 {"failed", failed},
                                                 {"copies", copies},
                                                 {"seconds", took}});
  FlushReport();
  SayOnStderrAndInRecord(line);
  for (const DeskText& said : after_summary) {
    SayOnStderrAndInRecord(said);
  }
  WriteDatabases(true);
  // The reason is that of the database whose end gave the status that counts.
  EndReason reason =
      g_guard_lost && otherwise == EndReason::kStopped ? EndReason::kGuardLost : otherwise;
  for (const RunDatabase& database : g_databases) {
    if (database.begun && database.ended_with == status && status != kExitDone) {
      reason = database.reason;
      break;
    }
  }
  EndRun(status, reason);
}

void DescribeDatabasesInResult(ResultFacts* facts) {
  facts->command = g_restoring ? ResultCommand::kRestore : ResultCommand::kRun;
  facts->counts_failures = !g_restoring;
  ResultDatabase* const described[] = {&facts->main, &facts->arbitrage};
  for (std::size_t i = 0; i < std::size(g_databases); ++i) {
    const RunDatabase& database = g_databases[i];
    described[i]->version = database.version_before;
    described[i]->outcome = OutcomeOf(database);
    // As the summary counts them: a database not here fails every statement.
    described[i]->failed_statements = database.here ? database.failed_statements : 0;
  }
  // Named only while it is there, as the summary names it.
  facts->copies = g_restoring ? g_restored_from : g_copy_folder;
}

#include "driver/status.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "arbdb/arbitrage_upgrade.h"
#include "client_folder/data_folder.h"
#include "client_folder/folder_files.h"
#include "client_folder/folder_guard.h"
#include "client_folder/run_record.h"
#include "client_folder/run_state.h"
#include "client_folder/say_on_stderr.h"
#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "driver/connections.h"
#include "driver/exit_status.h"
#include "driver/last_run.h"
#include "driver/whole_run.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"
#include "maindb/verinfo_probe.h"

namespace {

// The run's copies folder in dbupgrade-data, as the run names it.
constexpr char kCopiesName[] = "copies";

// ---------------------------------------------------------------- the lines

// Every line that --status prints is made whole by one function or constant
// here, so that each can be given in another language as one text.

constexpr char kAtTargets[] = "Both databases are at their target versions";
constexpr char kRunWouldChange[] = "A run would change something";
constexpr char kCannotBeRead[] = "A database cannot be opened or read";
constexpr char kCompanionBeside[] = "A companion file lies beside a database";
constexpr char kNotClientFolder[] = "This is not the client's folder";
constexpr char kPutBackFromHere[] = "The last run from this version was put back";
constexpr char kCopyMissing[] = "The copy that a put-back needs is missing";
constexpr char kAwaitsChoice[] = "A cut run awaits a choice";
constexpr char kPutBackPending[] =
    "A put-back is pending: close the client and run dbupgrade again";
constexpr char kNotChecked[] = "Whether an upgrade is running in this folder could not be checked";
constexpr char kNoCopy[] = "No copy of the databases is kept.";
constexpr char kCopiesHeader[] = "Copies kept (dbupgrade --restore puts back the newest):";
constexpr char kRunWouldFail[] =
    "  a run would fail on it: is the client holding it, is it read-only, or is it damaged?";
constexpr char kCompanionDetail[] =
    "  the client is running, or stopped mid-write: opening it would let the engine finish its"
    " recovery, which writes the file";
constexpr char kRefusesUnlooked[] = "  a run refuses this folder while it cannot be looked at";
constexpr char kMainRefused[] =
    "  a run refuses it: from version 11 it would insert every step's rows again";

std::string VerdictLine(const char* verdict, int exit_status) {
  return std::string(verdict) + " (exit status " + std::to_string(exit_status) + ").";
}

std::string FolderLine(const std::string& folder) { return "Folder: " + folder; }

std::string NotClientFolderLine(const std::string& folder) {
  return "  no halvodb.dat in " + folder +
         ": this is not the client's folder, and a run refuses it";
}

std::string UnreadableStateLine(const std::string& why) {
  return "The state that the last run left cannot be read (" + why +
         "): whether it finished is not known";
}

// "steps 29 to 51", "step 51" or "no step".
std::string StepsText(ConstantArray<UpgradeStep> steps) {
  if (steps.empty()) {
    return "no step";
  }
  const std::int32_t first = steps[0].number;
  const std::int32_t last = steps[steps.size() - 1].number;
  if (first == last) {
    return "step " + std::to_string(first);
  }
  return "steps " + std::to_string(first) + " to " + std::to_string(last);
}

std::string CompanionsText(const std::vector<CompanionSize>& companions) {
  std::string text;
  for (std::size_t i = 0; i < companions.size(); ++i) {
    text += (i == 0                       ? ""
             : i + 1 == companions.size() ? " and "
                                          : ", ") +
            companions[i].name + " (" + std::to_string(companions[i].size) + " bytes)";
  }
  return text + (companions.size() == 1 ? " lies" : " lie");
}

std::string StandingLine(const char* file, const Standing& standing, std::int32_t target) {
  std::string state;
  switch (standing.state) {
    case Standing::kVersion:
      state = "version " + std::to_string(standing.version);
      break;
    case Standing::kNoVersionRow:
      state = "no version: verinfo has no row";
      break;
    case Standing::kNoVersionTable:
      state = "no version: there is no verinfo table";
      break;
    case Standing::kVerinfoUnread:
      state = "no version: verinfo is there, but its query gives none";
      break;
    case Standing::kProbeFailed:
      state = "no version: the query of its tables fails";
      break;
    case Standing::kMissing:
      state = "file missing";
      break;
    case Standing::kCannotLook:
      state = "cannot be looked at (" + standing.why + ")";
      break;
    case Standing::kBesideCompanion:
      state = "not opened, as " + CompanionsText(standing.companions) + " beside it";
      break;
    case Standing::kCannotOpen:
      state = "exists but cannot be opened";
      break;
    case Standing::kNotOpened:
      state = "not opened in a folder that is not the client's";
      break;
  }
  return std::string(file) + ": " + state + ", target version " + std::to_string(target);
}

// What a run does with a database at `version`, where `actions` says what
// its plan from there takes.
std::string FromVersion(const std::string& actions, std::int32_t version, std::int32_t target) {
  const std::string stamp = std::to_string(target);
  if (version == target) {
    return "  up to date: a run only stamps " + stamp + " again";
  }
  if (version > target) {
    return "  newer than the target: a run " + actions + " and stamps it back down to " + stamp;
  }
  return "  a run " + actions + ", then stamps " + stamp;
}

std::string MainActions(const MainUpgradePlan& plan) { return "takes " + StepsText(plan.steps); }

std::string ArbitrageActions(const ArbitrageUpgradePlan& plan) {
  const std::string columns = "takes " + StepsText(plan.column_steps);
  return plan.makes_order_tables ? "creates the order tables, " + columns : columns;
}

// The line on what a run does with halvodb.dat by its plan; empty when
// nothing is known of it.
std::string MainRunWould(const Standing& standing) {
  switch (standing.state) {
    case Standing::kVersion:
      return FromVersion(MainActions(PlanMainUpgrade(standing.version)), standing.version,
                         kMainTargetVersion);
    case Standing::kNoVersionTable:
      return "  a run starts from " + std::to_string(kDefaultMainVersion) + " and takes " +
             StepsText(PlanMainUpgrade(kDefaultMainVersion).steps) +
             ", but with no verinfo its stamp fails and the database is put back";
    case Standing::kVerinfoUnread:
    case Standing::kProbeFailed:
      return kMainRefused;
    case Standing::kCannotLook:
      return kRefusesUnlooked;
    case Standing::kCannotOpen:
      return kRunWouldFail;
    case Standing::kNoVersionRow:
    case Standing::kMissing:
    case Standing::kBesideCompanion:
    case Standing::kNotOpened:
      break;
  }
  return std::string();
}

std::string ArbitrageRunWould(const Standing& standing) {
  switch (standing.state) {
    case Standing::kVersion:
      return FromVersion(ArbitrageActions(PlanArbitrageUpgrade(standing.version)), standing.version,
                         kArbitrageTargetVersion);
    case Standing::kNoVersionRow:
      return "  a run " + ArbitrageActions(PlanArbitrageUpgrade(kNoArbitrageVersion)) +
             "; with no version row to stamp, every run does so again";
    case Standing::kNoVersionTable:
      return "  a run makes the version table, " +
             ArbitrageActions(PlanArbitrageUpgrade(kMadeArbitrageVersion)) + ", then stamps " +
             std::to_string(kArbitrageTargetVersion);
    case Standing::kMissing:
      return "  a run does not create it: its open fails and is reported";
    case Standing::kCannotLook:
      return kRefusesUnlooked;
    case Standing::kVerinfoUnread:
    case Standing::kProbeFailed:
    case Standing::kCannotOpen:
      return kRunWouldFail;
    case Standing::kBesideCompanion:
    case Standing::kNotOpened:
      break;
  }
  return std::string();
}

// "dbupgrade-data/copies", or a copy folder in it, as this system writes a path.
std::string CopiesPath(const std::string& folder = std::string()) {
  const std::string copies = DataFilePath(kCopiesName);
  const char separator = copies[sizeof kDataFolderName - 1];
  return folder.empty() ? copies : copies + separator + folder;
}

std::string RunOf(const RunState& state) {
  return "the run of " + (state.started.empty() ? std::string("an unknown time") : state.started);
}

// "at step 31 of its upgrade", or before its first statement.
std::string AtStep(std::int32_t step) {
  return step == 0 ? "before the first statement of its upgrade"
                   : "at step " + std::to_string(step) + " of its upgrade";
}

std::string CopyFolderLine(const CopyFolderLook& copy) {
  std::string holds;
  for (const std::string& database : copy.holds) {
    holds += (holds.empty() ? "" : ", ") + database;
  }
  const std::string what = !copy.why.empty() ? "cannot be looked at (" + copy.why + ")"
                           : !copy.there     ? std::string("missing")
                           : holds.empty()   ? std::string("holds no copy of a database")
                                             : holds;
  return "  " + CopiesPath(copy.name) + ": " + what;
}

std::string ChoiceText() {
  return "a run touches nothing (exit status 6). Either put back the copies made before that run"
         " with \"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start"
         " from, which runs the steps from that number on";
}

std::string CutAsLeftLine(const RunState& state, const DatabaseState& database) {
  return "  " + RunOf(state) + " was cut " + AtStep(database.step) +
         ", and it is exactly as that run left it: a run puts it back from its copy in " +
         CopiesPath(state.copy_folder) + ", then upgrades it";
}

std::string CutChangedLine(const RunState& state, const DatabaseState& database,
                           const std::string& unlike) {
  return "  " + RunOf(state) + " was cut " + AtStep(database.step) + ", and it " + unlike + ": " +
         ChoiceText();
}

std::string PendingAsLeftLine(const RunState& state) {
  return "  its put-back from its copy in " + CopiesPath(state.copy_folder) + " is pending since " +
         RunOf(state) +
         ", and it is exactly as the tool left it: a run puts it back once no other program has it"
         " open, then upgrades it";
}

std::string PendingChangedLine(const RunState& state, const std::string& unlike) {
  return "  its put-back from its copy in " + CopiesPath(state.copy_folder) + " is pending since " +
         RunOf(state) + ", and it " + unlike + ": " + ChoiceText();
}

std::string BegunLine(const RunState& state) {
  return "  its put-back from its copy in " + CopiesPath(state.copy_folder) + ", begun by " +
         RunOf(state) + ", was cut midway: a run finishes it, then upgrades it";
}

std::string BegunDoneLine(const RunState& state) {
  return "  its put-back, begun by " + RunOf(state) +
         ", had put its copy in place: a run notes it done, then upgrades it";
}

std::string CopyMissingLine(const RunState& state, const CopyFolderLook* copy) {
  const std::string where = CopiesPath(state.copy_folder);
  const std::string why = copy != nullptr && !copy->why.empty()
                              ? " cannot be looked at (" + copy->why + ")"
                          : copy != nullptr && copy->there ? " does not hold its copy"
                                                           : " is missing";
  return "  " + RunOf(state) + " left it to be put back from its copy, but " + where + why +
         ": it cannot be put back";
}

std::string PutBackFromHereLine(const RunState& state, const std::optional<std::int32_t>& before) {
  return "  " + RunOf(state) +
         " was put back (exit status 5), and a run would start again from the same version (" +
         (before ? std::to_string(*before) : std::string("none read")) +
         "): find out why in dbupgrade.log before running it again";
}

// ---------------------------------------------------------------- the exit status

// The statuses that hold, each with its verdict; the one that counts is the
// run's (StatusThatCounts), said by the first verdict given for it.
class Verdicts {
 public:
  void Add(int exit_status, const char* verdict) {
    exit_status_ = StatusThatCounts(exit_status_, exit_status);
    given_.push_back({exit_status, verdict});
  }

  int ExitStatus() const { return exit_status_; }

  std::string Line() const {
    for (const auto& given : given_) {
      if (given.first == exit_status_) {
        return VerdictLine(given.second, exit_status_);
      }
    }
    return VerdictLine(kAtTargets, exit_status_);
  }

 private:
  int exit_status_ = kExitDone;
  std::vector<std::pair<int, const char*>> given_;
};

void AddStandingVerdict(const char* file, const Standing& standing, std::int32_t target,
                        Verdicts* verdicts) {
  switch (standing.state) {
    case Standing::kVersion:
      if (standing.version != target) {
        verdicts->Add(kExitRunWouldChange, kRunWouldChange);
      }
      break;
    case Standing::kNoVersionRow:
    case Standing::kNoVersionTable:
      verdicts->Add(kExitRunWouldChange, kRunWouldChange);
      break;
    case Standing::kMissing:
      if (std::string(file) == kMainDatabaseFile) {
        verdicts->Add(kExitDatabaseUnreadable, kNotClientFolder);
      } else {
        verdicts->Add(kExitRunWouldChange, kRunWouldChange);
      }
      break;
    case Standing::kVerinfoUnread:
    case Standing::kProbeFailed:
    case Standing::kCannotLook:
    case Standing::kCannotOpen:
      verdicts->Add(kExitDatabaseUnreadable, kCannotBeRead);
      break;
    case Standing::kBesideCompanion:
      verdicts->Add(kExitDatabaseUnreadable, kCompanionBeside);
      break;
    case Standing::kNotOpened:
      break;
  }
}

// ---------------------------------------------------------------- the last run's leftovers

// Whether a run of `file` would start again from `before`, the version that
// the last run started from, by what --status read: the run's own reading,
// 11 for a halvodb.dat without verinfo, none for a NewArbitrage.dat whose
// version query gives none.
bool StartsFromAgain(const char* file, const std::optional<std::int32_t>& before,
                     const Standing& standing) {
  const bool main = std::string(file) == kMainDatabaseFile;
  switch (standing.state) {
    case Standing::kVersion:
      return before == standing.version;
    case Standing::kNoVersionTable:
      return main ? before == kDefaultMainVersion : !before;
    case Standing::kNoVersionRow:
      return !main && !before;
    default:
      return false;
  }
}

const CopyFolderLook* FindCopyFolder(const StatusFacts& facts, const std::string& name) {
  for (const CopyFolderLook& copy : facts.copies) {
    if (copy.name == name) {
      return &copy;
    }
  }
  return nullptr;
}

bool HoldsCopyOf(const CopyFolderLook* copy, const std::string& file) {
  return copy != nullptr && copy->there && copy->why.empty() &&
         std::find(copy->holds.begin(), copy->holds.end(), file) != copy->holds.end();
}

// Says what the last run left of `database` and what the next run does with
// it, as the run finishes what the last one left; false when a run then
// touches nothing of it, so that its plan does not apply.
bool DescribeLeftOver(const StatusFacts& facts, const DatabaseState& database,
                      const std::string& unlike, const Standing& standing, std::string* text,
                      Verdicts* verdicts) {
  const RunState& state = facts.state;
  const CopyFolderLook* copy = FindCopyFolder(facts, state.copy_folder);
  const bool copy_there = HoldsCopyOf(copy, database.name);
  const bool cut = database.copied && database.mark == DatabaseMark::kUpgrading;
  const bool pending = database.copied && database.mark == DatabaseMark::kPutBackPending;
  if (database.copied && database.mark == DatabaseMark::kPutBackBegun) {
    // A begun put-back that got as far as renaming the copy into place is done.
    if (copy != nullptr && copy->there && copy->why.empty() && !copy_there) {
      *text += BegunDoneLine(state) + "\n";
      return true;
    }
    if (!copy_there) {
      *text += CopyMissingLine(state, copy) + "\n";
      verdicts->Add(kExitDatabaseUnreadable, kCopyMissing);
      return false;
    }
    *text += BegunLine(state) + "\n";
    verdicts->Add(kExitHalfUpgradeLeft, kPutBackPending);
    return true;
  }
  if (cut || pending) {
    if (pending) {
      verdicts->Add(kExitHalfUpgradeLeft, kPutBackPending);
    }
    if (!unlike.empty()) {
      *text +=
          (pending ? PendingChangedLine(state, unlike) : CutChangedLine(state, database, unlike)) +
          "\n";
      verdicts->Add(kExitCutRunAwaitsChoice, kAwaitsChoice);
      return false;
    }
    if (!copy_there) {
      *text += CopyMissingLine(state, copy) + "\n";
      verdicts->Add(kExitDatabaseUnreadable, kCopyMissing);
      return false;
    }
    *text += (pending ? PendingAsLeftLine(state) : CutAsLeftLine(state, database)) + "\n";
    verdicts->Add(kExitRunWouldChange, kRunWouldChange);
    return true;
  }
  // A run that ended with 5 left its databases as they were before it; one
  // that had only its stamp to write made no copy. Run again from the same
  // version it would most likely end so again: a desk script must not loop.
  const bool put_back =
      database.mark == DatabaseMark::kPutBack ||
      (database.mark == DatabaseMark::kUpgrading && database.identity.file.exists);
  if (state.phase == RunPhase::kEnded && state.exit_status == kExitPutBack && put_back &&
      StartsFromAgain(database.name.c_str(), database.version_before, standing)) {
    *text += PutBackFromHereLine(state, database.version_before) + "\n";
    verdicts->Add(kExitDatabaseUnreadable, kPutBackFromHere);
  }
  return true;
}

void DescribeDatabase(const StatusFacts& facts, const char* file, const Standing& standing,
                      std::int32_t target, std::string (*run_would)(const Standing&),
                      std::string* text, Verdicts* verdicts) {
  *text += StandingLine(file, standing, target) + "\n";
  if (standing.state == Standing::kBesideCompanion) {
    *text += std::string(kCompanionDetail) + "\n";
  }
  if (standing.state == Standing::kMissing && std::string(file) == kMainDatabaseFile) {
    *text += NotClientFolderLine(facts.folder) + "\n";
  }
  // In a folder that a run refuses, what it would do with either database is moot.
  const bool client_folder = facts.main.state != Standing::kMissing;
  if (client_folder || std::string(file) == kMainDatabaseFile) {
    AddStandingVerdict(file, standing, target, verdicts);
  }
  bool plan_applies = client_folder;
  if (facts.last_run == StatusFacts::LastRun::kRead) {
    for (std::size_t i = 0; i < facts.state.databases.size(); ++i) {
      const DatabaseState& database = facts.state.databases[i];
      if (database.name == file) {
        plan_applies =
            DescribeLeftOver(facts, database,
                             i < facts.unlike_left.size() ? facts.unlike_left[i] : std::string(),
                             standing, text, verdicts) &&
            plan_applies;
      }
    }
  }
  const std::string would = plan_applies ? run_would(standing) : std::string();
  if (!would.empty()) {
    *text += would + "\n";
  }
}

void DescribeCopies(const StatusFacts& facts, std::string* text) {
  if (facts.last_run != StatusFacts::LastRun::kRead &&
      facts.last_run != StatusFacts::LastRun::kNone) {
    return;
  }
  if (facts.copies.empty()) {
    *text += std::string(kNoCopy) + "\n";
    return;
  }
  *text += std::string(kCopiesHeader) + "\n";
  for (const CopyFolderLook& copy : facts.copies) {
    *text += CopyFolderLine(copy) + "\n";
  }
}

void DescribeLastRun(const StatusFacts& facts, std::string* text) {
  switch (facts.last_run) {
    case StatusFacts::LastRun::kUnchecked:
      *text += std::string(kNotChecked) + "\n";
      break;
    case StatusFacts::LastRun::kNone:
      break;
    case StatusFacts::LastRun::kUnreadable:
      *text += UnreadableStateLine(facts.unreadable_why) + "\n";
      break;
    case StatusFacts::LastRun::kRead:
      *text += LastRunLine(facts.state) + "\n";
      break;
  }
}

}  // namespace

StatusDescription DescribeStatus(const StatusFacts& facts) {
  Verdicts verdicts;
  std::string text = FolderLine(facts.folder) + "\n";
  DescribeDatabase(facts, kMainDatabaseFile, facts.main, kMainTargetVersion, MainRunWould, &text,
                   &verdicts);
  DescribeDatabase(facts, kArbitrageDatabaseFile, facts.arbitrage, kArbitrageTargetVersion,
                   ArbitrageRunWould, &text, &verdicts);
  DescribeCopies(facts, &text);
  DescribeLastRun(facts, &text);
  text += verdicts.Line() + "\n";
  return StatusDescription{text, verdicts.ExitStatus()};
}

namespace {

// ---------------------------------------------------------------- looking at the folder

Standing FromProbe(VerinfoProbe probe) {
  switch (probe) {
    case VerinfoProbe::kNoTable:
      return Standing{Standing::kNoVersionTable};
    case VerinfoProbe::kTableWithoutRow:
      return Standing{Standing::kVerinfoUnread};
    case VerinfoProbe::kFailed:
      break;
  }
  return Standing{Standing::kProbeFailed};
}

// As the run reads it: without a row, the verinfo probe tells a database
// without verinfo, from which a run starts at 11, from one whose version
// cannot be read.
Standing ReadMainStanding(DbConnection& db) {
  const MainVersionRead read = ReadMainVersionRow(db);
  if (read.row) {
    return Standing{Standing::kVersion, read.row->version()};
  }
  return FromProbe(ProbeVerinfoTable(db));
}

// The run takes a failed query for a missing verinfo; the probe tells
// whether it is missing, or the file cannot be read.
Standing ReadArbitrageStanding(DbConnection& db) {
  const ArbitrageVersionRead read = ReadArbitrageVersionRow(db);
  if (read.query_failed) {
    return FromProbe(ProbeVerinfoTable(db));
  }
  return read.version ? Standing{Standing::kVersion, *read.version}
                      : Standing{Standing::kNoVersionRow};
}

// The database `file` and its companions, looked at without opening any:
// none when it is to be opened and read.
std::optional<Standing> LookAtDatabase(const char* file) {
  DatabaseIdentity identity;
  SystemError why;
  if (!IdentifyDatabase(file, &identity, &why)) {
    Standing standing{Standing::kCannotLook};
    standing.why = Describe(why);
    return standing;
  }
  if (!identity.file.exists) {
    return Standing{Standing::kMissing};
  }
  if (!identity.companions.empty()) {
    Standing standing{Standing::kBesideCompanion};
    standing.companions = identity.companions;
    return standing;
  }
  return std::nullopt;
}

// The current folder's full path, as the run's refusal of a folder writes it.
std::string CurrentFolder() {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::current_path(ignored);
  try {
    return folder.string();
  } catch (const std::exception&) {
    // A name that the narrow encoding cannot hold.
    return "(the current folder, whose name cannot be written here)";
  }
}

// Makes `*held` from the factory and, unless `*looked` already says where
// `file` stands, reads that through it into `*standing`. False, with the
// reason in `*error`, when the factory gives no connection.
bool ReadStanding(CreateDbFn factory, DbConnection** held, const char* file,
                  const std::optional<Standing>& looked, Standing (*read_version)(DbConnection&),
                  Standing* standing, std::string* error) {
  DbConnection* db = *held = factory();
  if (db == nullptr) {
    *error = std::string(kFactoryName) + " returned no connection";
    return false;
  }
  if (looked) {
    *standing = *looked;
    return true;
  }
  // Mode 2 only: the run's retry in mode 6 would create the file.
  if (db->Open(file, 1, kOpenReadWrite, 0, 0) != 0) {
    *standing = Standing{Standing::kCannotOpen};
  } else {
    *standing = read_version(*db);
  }
  // Whatever the open gave, as the run closes its main connection.
  db->Close();
  return true;
}

// What `copy` holds, looked at in `copies` (dbupgrade-data/copies).
void LookAtCopyFolder(FileHandle copies, CopyFolderLook* copy) {
  SystemError why;
  FileStatus status;
  if (!StatusIn(copies, copy->name, &status, &why)) {
    copy->why = Describe(why);
    return;
  }
  if (!status.exists) {
    return;
  }
  const FileHandle folder = OpenFolderIn(copies, copy->name, &why);
  if (folder == kNoFile) {
    copy->why = Describe(why);
    return;
  }
  copy->there = true;
  for (const char* database : {kMainDatabaseFile, kArbitrageDatabaseFile}) {
    if (!StatusIn(folder, database, &status, &why)) {
      copy->why = Describe(why);
      break;
    }
    if (status.exists) {
      copy->holds.push_back(database);
    }
  }
  CloseFile(folder);
}

// The copy folders that `state` names, oldest first, each looked at through
// the folders above it, a link in the place of any refused.
std::vector<CopyFolderLook> LookAtCopies(const RunState& state) {
  std::vector<std::string> names = state.kept_copies;
  if (!state.copy_folder.empty()) {
    names.push_back(state.copy_folder);
  }
  // Their names sort by the time their runs made them.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<CopyFolderLook> copies;
  for (const std::string& name : names) {
    CopyFolderLook copy;
    copy.name = name;
    copies.push_back(copy);
  }
  if (copies.empty()) {
    return copies;
  }
  SystemError why;
  std::string failed;  // why no copy folder can be looked at
  FileStatus status;
  FileHandle folder = kNoFile;
  const FileHandle data = OpenFolder(kDataFolderName, &why);
  if (data == kNoFile || !StatusIn(data, kCopiesName, &status, &why)) {
    failed = Describe(why);
  } else if (status.exists) {
    folder = OpenFolderIn(data, kCopiesName, &why);
    if (folder == kNoFile) {
      failed = Describe(why);
    }
  }
  for (CopyFolderLook& copy : copies) {
    copy.why = failed;
    if (folder != kNoFile) {
      LookAtCopyFolder(folder, &copy);
    }
  }
  if (folder != kNoFile) {
    CloseFile(folder);
  }
  if (data != kNoFile) {
    CloseFile(data);
  }
  return copies;
}

// The state that the last run left, each database it names looked at again
// as the run does before a put-back, and the copies it names.
void LookAtLastRun(StatusFacts* facts) {
  SystemError why;
  switch (ReadRunState(&facts->state, &why)) {
    case StateRead::kNone:
      facts->last_run = StatusFacts::LastRun::kNone;
      return;
    case StateRead::kUnreadable:
      facts->last_run = StatusFacts::LastRun::kUnreadable;
      facts->unreadable_why = Describe(why);
      return;
    case StateRead::kRead:
      break;
  }
  facts->last_run = StatusFacts::LastRun::kRead;
  for (const DatabaseState& database : facts->state.databases) {
    DatabaseIdentity now;
    std::string unlike;
    if (!IdentifyDatabase(database.name, &now, &why)) {
      unlike = "cannot be looked at (" + Describe(why) + ")";
    } else if (now != database.identity) {
      unlike = "has changed since the tool's last statement";
    }
    facts->unlike_left.push_back(unlike);
  }
  facts->copies = LookAtCopies(facts->state);
}

}  // namespace

std::optional<int> CheckStatus(std::string* error) {
  SystemError why;
  const bool guarded = GuardStatusCheck(&why);
  if (!guarded) {
    SayOnStderr("dbupgrade: cannot check for an upgrade running in this folder (" + Describe(why) +
                "); the databases are read without that check\n");
  }
  SystemError load_error;
  const CreateDbFn factory = LoadDatabaseFactory(&load_error);
  if (factory == nullptr) {
    *error = Describe(load_error);
    return std::nullopt;
  }
  StatusFacts facts;
  facts.folder = CurrentFolder();
  // Every file is looked at before the library opens any: a database with a
  // companion beside it is never opened, and one that changed since a cut
  // run is told by what that run left.
  const std::optional<Standing> main = LookAtDatabase(kMainDatabaseFile);
  const std::optional<Standing> arbitrage = LookAtDatabase(kArbitrageDatabaseFile);
  if (guarded) {
    LookAtLastRun(&facts);
  } else {
    // Without the guard a run may hold the folder, so its state says nothing.
    facts.last_run = StatusFacts::LastRun::kUnchecked;
  }
  if (main && main->state == Standing::kMissing) {
    // Not a client folder, which a run refuses: nothing is opened.
    facts.main = *main;
    facts.arbitrage = arbitrage ? *arbitrage : Standing{Standing::kNotOpened};
  } else if (!ReadStanding(factory, &g_main_connection, kMainDatabaseFile, main, ReadMainStanding,
                           &facts.main, error) ||
             !ReadStanding(factory, &g_arbitrage_connection, kArbitrageDatabaseFile, arbitrage,
                           ReadArbitrageStanding, &facts.arbitrage, error)) {
    return std::nullopt;
  }
  // Held for the check alone.
  ReleaseFolderGuard();
  const StatusDescription description = DescribeStatus(facts);
  std::fputs(description.text.c_str(), stdout);
  return description.exit_status;
}

// --status in one unit, over 400 lines: it gathers what it finds without
// writing anything and says it in the run's own order of precedence, each
// finding with the line and the status that a run would give it.
#include "run/status.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "arbdb/arbitrage_upgrade.h"
#include "copies/database_copy.h"
#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "engine_evidence/engine_files.h"
#include "files/companions.h"
#include "files/file_layer.h"
#include "guard/folder_guard.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"
#include "maindb/verinfo_probe.h"
#include "messages/desk.h"
#include "messages/say_on_stderr.h"
#include "recovery/left_over_plan.h"
#include "run/connections.h"
#include "run/exit_status.h"
#include "run/last_run.h"
#include "run/run_record.h"
#include "run/whole_run.h"
#include "run_state/run_state.h"

namespace {

// The run's copies folder in dbupgrade-data, as the run names it.
constexpr char kCopiesName[] = "copies";

// ---------------------------------------------------------------- the lines

// Every line that --status prints is one message of the table, made whole
// by one function here, so that each is given in the desk's language.

DeskText Line(const DeskText& text) { return text + DeskText::Bytes("\n"); }

// A line about one database, under its standing.
DeskText Detail(const DeskText& text) { return DeskText::Bytes("  ") + Line(text); }

DeskText VerdictLine(Msg verdict, int exit_status) {
  return Line(DeskText(Msg::kVerdict, {{"verdict", DeskText(verdict)}, {"status", exit_status}}));
}

// "steps 29 to 51" or "step 51"; `steps` holds one at least.
DeskText StepsText(ConstantArray<UpgradeStep> steps) {
  const std::int32_t first = steps[0].number;
  const std::int32_t last = steps[steps.size() - 1].number;
  if (first == last) {
    return DeskText(Msg::kStep, {{"step", first}});
  }
  return DeskText(Msg::kStepsFromTo, {{"first", first}, {"last", last}});
}

// "takes steps 29 to 51", or "takes no step".
DeskText TakesText(ConstantArray<UpgradeStep> steps) {
  return steps.empty() ? DeskText(Msg::kTakesNoStep)
                       : DeskText(Msg::kTakesSteps, {{"steps", StepsText(steps)}});
}

// "a (1 bytes), b (2 bytes) and c (3 bytes)", from `from` on.
DeskText CompanionsText(const std::vector<CompanionSize>& companions, std::size_t from = 0) {
  const DeskText first(Msg::kCompanionSize,
                       {{"name", companions[from].name}, {"size", companions[from].size}});
  if (from + 1 == companions.size()) {
    return first;
  }
  if (from + 2 == companions.size()) {
    return DeskText(Msg::kListOfTwo,
                    {{"first", first}, {"second", CompanionsText(companions, from + 1)}});
  }
  return DeskText(Msg::kListOfMore,
                  {{"first", first}, {"rest", CompanionsText(companions, from + 1)}});
}

DeskText StandingLine(const char* file, const DatabaseLook& standing, std::int32_t target) {
  DeskText state;
  switch (standing.state) {
    case DatabaseLook::kVersion:
      state = DeskText(Msg::kStandingVersion, {{"version", standing.version}});
      break;
    case DatabaseLook::kNoVersionRow:
      state = DeskText(Msg::kStandingNoVersionRow);
      break;
    case DatabaseLook::kNoVersionTable:
      state = DeskText(Msg::kStandingNoVersionTable);
      break;
    case DatabaseLook::kVerinfoUnread:
      state = DeskText(Msg::kStandingVerinfoUnread);
      break;
    case DatabaseLook::kProbeFailed:
      state = DeskText(Msg::kStandingProbeFailed);
      break;
    case DatabaseLook::kMissing:
      state = DeskText(Msg::kStandingMissing);
      break;
    case DatabaseLook::kEmptyFile:
      state = DeskText(Msg::kStandingEmpty);
      break;
    case DatabaseLook::kCannotLook:
      state = DeskText(Msg::kCannotBeLookedAt, {{"reason", standing.why}});
      break;
    case DatabaseLook::kBesideCompanion:
      state = DeskText(
          standing.companions.size() == 1 ? Msg::kStandingBesideOne : Msg::kStandingBesideMore,
          {{"companions", CompanionsText(standing.companions)}});
      break;
    case DatabaseLook::kCannotOpen:
      state = DeskText(Msg::kStandingCannotOpen);
      break;
    case DatabaseLook::kNotOpened:
      state = DeskText(Msg::kStandingNotOpened);
      break;
  }
  return Line(DeskText(Msg::kStandingLine, {{"file", file}, {"state", state}, {"target", target}}));
}

// What a run does with a database at `version`, where `actions` says what
// its plan from there takes.
DeskText FromVersion(const DeskText& actions, std::int32_t version, std::int32_t target) {
  if (version == target) {
    return Detail(DeskText(Msg::kUpToDate, {{"stamp", target}}));
  }
  if (version > target) {
    return Detail(DeskText(Msg::kNewerThanTarget, {{"actions", actions}, {"stamp", target}}));
  }
  return Detail(DeskText(Msg::kRunThenStamps, {{"actions", actions}, {"stamp", target}}));
}

DeskText MainActions(const MainUpgradePlan& plan) { return TakesText(plan.steps); }

DeskText ArbitrageActions(const ArbitrageUpgradePlan& plan) {
  const DeskText columns = TakesText(plan.column_steps);
  return plan.makes_order_tables ? DeskText(Msg::kMakesOrderTables, {{"columns", columns}})
                                 : columns;
}

// The line on what a run does with halvodb.dat by its plan; empty when
// nothing is known of it.
DeskText MainRunWould(const DatabaseLook& standing) {
  switch (standing.state) {
    case DatabaseLook::kVersion:
      return FromVersion(MainActions(PlanMainUpgrade(standing.version)), standing.version,
                         kMainTargetVersion);
    case DatabaseLook::kNoVersionTable:
      return Detail(DeskText(Msg::kRunRefusesWithoutVerinfo));
    case DatabaseLook::kVerinfoUnread:
    case DatabaseLook::kProbeFailed:
      return Detail(DeskText(Msg::kRunRefusesMain, {{"version", kDefaultMainVersion}}));
    case DatabaseLook::kCannotLook:
      return Detail(DeskText(Msg::kRunRefusesUnlooked));
    case DatabaseLook::kCannotOpen:
      return Detail(DeskText(Msg::kRunWouldFail));
    case DatabaseLook::kNoVersionRow:
    case DatabaseLook::kMissing:
    case DatabaseLook::kEmptyFile:
    case DatabaseLook::kBesideCompanion:
    case DatabaseLook::kNotOpened:
      break;
  }
  return DeskText();
}

DeskText ArbitrageRunWould(const DatabaseLook& standing) {
  switch (standing.state) {
    case DatabaseLook::kVersion:
      return FromVersion(ArbitrageActions(PlanArbitrageUpgrade(standing.version)), standing.version,
                         kArbitrageTargetVersion);
    case DatabaseLook::kNoVersionRow:
      return Detail(
          DeskText(Msg::kRunWithoutVersionRow,
                   {{"actions", ArbitrageActions(PlanArbitrageUpgrade(kNoArbitrageVersion))}}));
    case DatabaseLook::kNoVersionTable:
      return Detail(
          DeskText(Msg::kRunMakesVersionTable,
                   {{"actions", ArbitrageActions(PlanArbitrageUpgrade(kMadeArbitrageVersion))},
                    {"stamp", kArbitrageTargetVersion}}));
    case DatabaseLook::kMissing:
      return Detail(DeskText(Msg::kRunDoesNotCreate));
    case DatabaseLook::kEmptyFile:
      return Detail(DeskText(Msg::kRunTakesEmptyForMissing));
    case DatabaseLook::kCannotLook:
      return Detail(DeskText(Msg::kRunRefusesUnlooked));
    case DatabaseLook::kVerinfoUnread:
    case DatabaseLook::kProbeFailed:
    case DatabaseLook::kCannotOpen:
      return Detail(DeskText(Msg::kRunWouldFail));
    case DatabaseLook::kBesideCompanion:
    case DatabaseLook::kNotOpened:
      break;
  }
  return DeskText();
}

// "dbupgrade-data/copies", or a copy folder in it, as this system writes a path.
std::string CopiesPath(const std::string& folder = std::string()) {
  const std::string copies = DataFilePath(kCopiesName);
  const char separator = copies[sizeof kDataFolderName - 1];
  return folder.empty() ? copies : copies + separator + folder;
}

// "at step 31 of its upgrade", or before its first statement.
DeskText AtStep(std::int32_t step) {
  return step == 0 ? DeskText(Msg::kBeforeTheFirstStatement)
                   : DeskText(Msg::kAtStepOfItsUpgrade, {{"step", step}});
}

DeskText CopyFolderLine(const CopyFolderLook& copy) {
  DeskText holds;
  for (auto database = copy.holds.rbegin(); database != copy.holds.rend(); ++database) {
    holds = holds.empty() ? DeskText::Bytes(*database)
                          : DeskText(Msg::kListOfMore, {{"first", *database}, {"rest", holds}});
  }
  const DeskText what = !copy.why.empty() ? DeskText(Msg::kCannotBeLookedAt, {{"reason", copy.why}})
                        : !copy.there     ? DeskText(Msg::kCopyFolderMissing)
                        : holds.empty()   ? DeskText(Msg::kCopyFolderEmpty)
                                          : holds;
  return Detail(
      DeskText(Msg::kCopyFolderHolds,
               {{"folder", CopyFolderNamed(CopiesPath(copy.name), copy.name)}, {"what", what}}));
}

DeskText ChoiceText() { return DeskText(Msg::kChoice, {{"status", kExitCutRunAwaitsChoice}}); }

DeskText CutAsLeftLine(const RunState& state, const DatabaseState& database) {
  return Detail(DeskText(Msg::kCutAsLeft, {{"run", RunOf(state)},
                                           {"at", AtStep(database.step)},
                                           {"folder", CopiesPath(state.copy_folder)}}));
}

DeskText CutChangedLine(const RunState& state, const DatabaseState& database,
                        const DeskText& unlike) {
  return Detail(DeskText(Msg::kCutChanged, {{"run", RunOf(state)},
                                            {"at", AtStep(database.step)},
                                            {"unlike", unlike},
                                            {"choice", ChoiceText()}}));
}

DeskText PendingAsLeftLine(const RunState& state) {
  return Detail(DeskText(Msg::kPendingAsLeft,
                         {{"folder", CopiesPath(state.copy_folder)}, {"run", RunOf(state)}}));
}

DeskText PendingChangedLine(const RunState& state, const DeskText& unlike) {
  return Detail(DeskText(Msg::kPendingChanged, {{"folder", CopiesPath(state.copy_folder)},
                                                {"run", RunOf(state)},
                                                {"unlike", unlike},
                                                {"choice", ChoiceText()}}));
}

DeskText BegunLine(const RunState& state) {
  return Detail(
      DeskText(Msg::kBegun, {{"folder", CopiesPath(state.copy_folder)}, {"run", RunOf(state)}}));
}

DeskText BegunDoneLine(const RunState& state) {
  return Detail(DeskText(Msg::kBegunDone, {{"run", RunOf(state)}}));
}

DeskText CopyMissingLine(const RunState& state, const CopyFolderLook* copy) {
  const std::string where = CopiesPath(state.copy_folder);
  if (copy != nullptr && !copy->why.empty()) {
    return Detail(DeskText(Msg::kCopyFolderUnlooked,
                           {{"run", RunOf(state)}, {"folder", where}, {"reason", copy->why}}));
  }
  if (copy != nullptr && copy->there) {
    return Detail(
        DeskText(Msg::kCopyNotHeld,
                 {{"run", RunOf(state)}, {"folder", where}, {"status", kExitCutRunAwaitsChoice}}));
  }
  return Detail(DeskText(Msg::kCopyFolderGone, {{"run", RunOf(state)}, {"folder", where}}));
}

DeskText PutBackFromHereLine(const RunState& state, const std::optional<std::int32_t>& before) {
  return Detail(DeskText(
      Msg::kPutBackFromHere,
      {{"run", RunOf(state)},
       {"put_back", kExitPutBack},
       {"version", before ? DeskText::Bytes(std::to_string(*before)) : DeskText(Msg::kNoneRead)}}));
}
// ---------------------------------------------------------------- the exit status

// The statuses that hold, each with its verdict; the one that counts is the
// run's (PickStatusThatCounts), said by the first verdict given for it.
class Verdicts {
 public:
  // `reason` is the result line's word for the verdict.
  void Add(int exit_status, Msg verdict, EndReason reason) {
    if (ended_) {
      return;
    }
    exit_status_ = PickStatusThatCounts(exit_status_, exit_status);
    given_.push_back({exit_status, verdict, reason});
  }

  // The run ends here with `exit_status`: what would come after is moot.
  void EndAt(int exit_status, Msg verdict, EndReason reason) {
    if (ended_) {
      return;
    }
    Add(exit_status, verdict, reason);
    exit_status_ = exit_status;
    ended_ = true;
  }

  // A refusal that the run meets before those given so far: its verdict is
  // said first among theirs.
  void AddAhead(int exit_status, Msg verdict, EndReason reason) {
    if (ended_) {
      return;
    }
    exit_status_ = PickStatusThatCounts(exit_status_, exit_status);
    given_.insert(given_.begin(), {exit_status, verdict, reason});
  }

  // Whether the run ends before what would come next.
  bool Ended() const { return ended_; }

  int ExitStatus() const { return exit_status_; }

  DeskText Line() const {
    const Given* const counts = FindTheOneThatCounts();
    return VerdictLine(counts != nullptr ? counts->verdict : Msg::kStatusAtTargets, exit_status_);
  }

  EndReason Reason() const {
    const Given* const counts = FindTheOneThatCounts();
    return counts != nullptr ? counts->reason : EndReason::kDone;
  }

 private:
  struct Given {
    int exit_status;
    Msg verdict;
    EndReason reason;
  };

  const Given* FindTheOneThatCounts() const {
    for (const Given& given : given_) {
      if (given.exit_status == exit_status_) {
        return &given;
      }
    }
    return nullptr;
  }

  int exit_status_ = kExitDone;
  bool ended_ = false;
  std::vector<Given> given_;
};

void AddStandingVerdict(const char* file, const DatabaseLook& standing, std::int32_t target,
                        Verdicts* verdicts) {
  switch (standing.state) {
    case DatabaseLook::kVersion:
      if (standing.version != target) {
        verdicts->Add(kExitRunWouldChange, Msg::kStatusRunWouldChange, EndReason::kUpgradeDue);
      }
      break;
    case DatabaseLook::kNoVersionTable:
      // The run refuses a halvodb.dat whose stamp has no table to write.
      if (std::string(file) == kMainDatabaseFile) {
        verdicts->Add(kExitNeedsAPerson, Msg::kStatusNoVerinfo, EndReason::kNoVerinfo);
        break;
      }
      verdicts->Add(kExitRunWouldChange, Msg::kStatusRunWouldChange, EndReason::kUpgradeDue);
      break;
    case DatabaseLook::kNoVersionRow:
      verdicts->Add(kExitRunWouldChange, Msg::kStatusRunWouldChange, EndReason::kUpgradeDue);
      break;
    case DatabaseLook::kMissing:
      if (std::string(file) == kMainDatabaseFile) {
        verdicts->Add(kExitNeedsAPerson, Msg::kStatusNotClientFolder, EndReason::kNotClientFolder);
        break;
      }
      // A desk without the arbitrage module: a run leaves it so.
      verdicts->Add(kExitDone, Msg::kStatusNoArbitrage, EndReason::kDone);
      break;
    case DatabaseLook::kEmptyFile:
      verdicts->Add(kExitDone, Msg::kStatusNoArbitrage, EndReason::kDone);
      break;
    case DatabaseLook::kVerinfoUnread:
    case DatabaseLook::kProbeFailed:
      verdicts->Add(kExitNeedsAPerson, Msg::kStatusCannotBeRead, EndReason::kVersionUnreadable);
      break;
    case DatabaseLook::kCannotLook:
      verdicts->Add(kExitNeedsAPerson, Msg::kStatusCannotBeRead, EndReason::kCannotLook);
      break;
    case DatabaseLook::kCannotOpen:
      verdicts->Add(kExitNeedsAPerson, Msg::kStatusCannotBeRead, EndReason::kDamaged);
      break;
    case DatabaseLook::kBesideCompanion:
      // Most often the client running: a later look finds it closed.
      verdicts->Add(kExitRefused, Msg::kStatusCompanionBeside, EndReason::kCompanion);
      break;
    case DatabaseLook::kNotOpened:
      break;
  }
}

// ---------------------------------------------------------------- the last run's leftovers

// Whether a run of `file` would start again from `before`, the version that
// the last run started from, by what --status read: the run's own reading,
// 11 for a halvodb.dat without verinfo (from which runs started before they
// refused it), none for a NewArbitrage.dat whose version query gives none.
bool StartsFromAgain(const char* file, const std::optional<std::int32_t>& before,
                     const DatabaseLook& standing) {
  const bool main = std::string(file) == kMainDatabaseFile;
  switch (standing.state) {
    case DatabaseLook::kVersion:
      return before == standing.version;
    case DatabaseLook::kNoVersionTable:
      return main ? before == kDefaultMainVersion : !before;
    case DatabaseLook::kNoVersionRow:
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

LeftOverFacts FactsOfLeftOver(const StatusFacts& facts, std::size_t i) {
  const DatabaseState& database = facts.state.databases[i];
  const CopyFolderLook* copy = FindCopyFolder(facts, facts.state.copy_folder);
  LeftOverFacts found;
  found.mark = database.mark;
  found.copied = database.copied;
  found.copy = copy == nullptr || !copy->there || !copy->why.empty() ? CopyFound::kFolderUnreadable
               : HoldsCopyOf(copy, database.name)                    ? CopyFound::kThere
                                                                     : CopyFound::kMissing;
  if (i < facts.left.size()) {
    found.file = facts.left[i].file;
    found.in_use = !facts.left[i].programs.empty();
  }
  return found;
}

// The plan of each of the state's databases, as the run makes them: in the
// state's order, none after the first that ends the run.
std::vector<LeftOverPlan> PlanLeftOvers(const StatusFacts& facts) {
  std::vector<LeftOverPlan> plans;
  if (facts.last_run != StatusFacts::LastRun::kRead) {
    return plans;
  }
  bool ended = false;
  for (std::size_t i = 0; i < facts.state.databases.size(); ++i) {
    plans.push_back(ended ? LeftOverPlan{} : PlanLeftOver(FactsOfLeftOver(facts, i)));
    ended = ended || plans.back().ends_with != kExitDone;
  }
  return plans;
}

// Says what the last run left of `database` and what the next run does with
// it, by its plan; false when a run then touches nothing of it, so that its
// upgrade's plan does not apply.
bool DescribeLeftOver(const StatusFacts& facts, std::size_t i, const LeftOverPlan& plan,
                      const DatabaseLook& standing, DeskText* text, Verdicts* verdicts) {
  const RunState& state = facts.state;
  const DatabaseState& database = state.databases[i];
  const CopyFolderLook* copy = FindCopyFolder(facts, state.copy_folder);
  const DeskText unlike = i < facts.left.size() ? facts.left[i].unlike : DeskText();
  const bool pending = database.mark == DatabaseMark::kPutBackPending;
  const bool begun = database.mark == DatabaseMark::kPutBackBegun;
  switch (plan.step) {
    case LeftOverStep::kLookAtCopy:
    case LeftOverStep::kLookAtFile:
    case LeftOverStep::kNone:
    case LeftOverStep::kLetGo:
      break;
    case LeftOverStep::kPutBack:
      if (!facts.left[i].copy_not_as_made.empty()) {
        *text += facts.left[i].copy_not_as_made;
        verdicts->EndAt(kExitCutRunAwaitsChoice, Msg::kStatusAwaitsChoice,
                        EndReason::kCopyMismatch);
        return false;
      }
      *text += begun     ? BegunLine(state)
               : pending ? PendingAsLeftLine(state)
                         : CutAsLeftLine(state, database);
      verdicts->Add(kExitRunWouldChange, Msg::kStatusRunWouldChange, EndReason::kUpgradeDue);
      return true;
    case LeftOverStep::kPutBackDone:
      *text += BegunDoneLine(state);
      return true;
    case LeftOverStep::kWaitForClient:
      *text += Detail(DeskText(Msg::kLeftOverInUse, {{"run", RunOf(state)},
                                                     {"programs", facts.left[i].programs},
                                                     {"status", kExitHalfUpgradeLeft}}));
      verdicts->EndAt(kExitHalfUpgradeLeft, Msg::kStatusPutBackPending,
                      EndReason::kHalfUpgradeLeft);
      return false;
    case LeftOverStep::kAwaitChoice:
      *text +=
          pending ? PendingChangedLine(state, unlike) : CutChangedLine(state, database, unlike);
      verdicts->EndAt(kExitCutRunAwaitsChoice, Msg::kStatusAwaitsChoice,
                      i < facts.left.size() && facts.left[i].file == FileFound::kChanged
                          ? EndReason::kForeignWrite
                          : EndReason::kCannotTell);
      return false;
    case LeftOverStep::kCopyMissing:
      *text += CopyMissingLine(state, copy);
      verdicts->EndAt(kExitCutRunAwaitsChoice, Msg::kStatusAwaitsChoice, EndReason::kNoCopy);
      return false;
    case LeftOverStep::kCannotOpenCopy:
      *text += CopyMissingLine(state, copy);
      verdicts->EndAt(plan.ends_with, Msg::kStatusCopyMissing, EndReason::kCopyUnreadable);
      return false;
  }
  // A run that ended with 5 left its databases as they were before it; one
  // that had only its stamp to write made no copy. Run again from the same
  // version it would most likely end so again: a desk script must not loop.
  const bool put_back =
      database.mark == DatabaseMark::kPutBack ||
      (database.mark == DatabaseMark::kUpgrading && database.identity.file.exists);
  if (state.phase == RunPhase::kEnded && state.exit_status == kExitPutBack && put_back &&
      StartsFromAgain(database.name.c_str(), database.version_before, standing)) {
    *text += PutBackFromHereLine(state, database.version_before);
    verdicts->Add(kExitNeedsAPerson, Msg::kStatusPutBackFromHere, EndReason::kPutBack);
  }
  return true;
}

void DescribeDatabase(const StatusFacts& facts, const std::vector<LeftOverPlan>& plans,
                      const char* file, const DatabaseLook& standing, std::int32_t target,
                      DeskText (*run_would)(const DatabaseLook&), DeskText* text,
                      Verdicts* verdicts) {
  *text += StandingLine(file, standing, target);
  if (standing.state == DatabaseLook::kBesideCompanion) {
    *text += Detail(DeskText(Msg::kCompanionDetail));
  }
  if (standing.state == DatabaseLook::kMissing && std::string(file) == kMainDatabaseFile &&
      facts.restores_begun.empty()) {
    *text += Detail(DeskText(Msg::kNotClientFolderDetail,
                             {{"file", kMainDatabaseFile}, {"folder", facts.folder}}));
  }
  // In a folder that a run refuses, what it would do with either database is moot.
  const bool client_folder = facts.main.state != DatabaseLook::kMissing;
  // A put-back moves the companions of a cut run's database aside with it:
  // the run refuses for none of them.
  bool put_back_first = false;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    put_back_first = put_back_first || (facts.state.databases[i].name == file &&
                                        plans[i].step == LeftOverStep::kPutBack);
  }
  if ((client_folder || std::string(file) == kMainDatabaseFile) &&
      !(put_back_first && standing.state == DatabaseLook::kBesideCompanion)) {
    AddStandingVerdict(file, standing, target, verdicts);
  }
  bool plan_applies = client_folder;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (facts.state.databases[i].name == file) {
      plan_applies = DescribeLeftOver(facts, i, plans[i], standing, text, verdicts) && plan_applies;
    }
  }
  if (plan_applies) {
    *text += run_would(standing);
  }
}

// A run that gets as far as its checked start in a client folder whose
// databases can be looked at measures the room for its copies there, after
// the put-backs the last run left and before it reads any version; its line
// is the run's own.
// Whether a run gets as far as the checks of the databases' files at its
// checked start: halvodb.dat is there and the status of both can be had.
bool ReachesTheFilesChecks(const StatusFacts& facts) {
  return facts.main.state != DatabaseLook::kMissing &&
         facts.main.state != DatabaseLook::kCannotLook &&
         facts.arbitrage.state != DatabaseLook::kCannotLook;
}

void DescribeRoom(const StatusFacts& facts, DeskText* text, Verdicts* verdicts) {
  const bool measured = ReachesTheFilesChecks(facts);
  if (!measured || !facts.room || facts.room->outcome == RoomCheck::kEnough || verdicts->Ended()) {
    return;
  }
  *text += facts.room->refusal;
  const bool no_room = facts.room->outcome == RoomCheck::kNoRoom;
  verdicts->AddAhead(kExitNeedsAPerson, no_room ? Msg::kStatusNoRoom : Msg::kStatusRoomUnknown,
                     no_room ? EndReason::kNoRoom : EndReason::kRoomUnknown);
}

// A run refuses databases that Windows redirects at its checked start,
// after it finds them plain files and before it looks for other programs or
// measures the room; its line is the run's own. Whether it did.
bool DescribeRedirected(const StatusFacts& facts, DeskText* text, Verdicts* verdicts) {
  const bool looked = ReachesTheFilesChecks(facts);
  if (!looked || facts.redirected.empty() || verdicts->Ended()) {
    return false;
  }
  *text += facts.redirected;
  verdicts->AddAhead(kExitNeedsAPerson, Msg::kStatusRedirected, EndReason::kRedirected);
  return true;
}

// A run refuses a database or a companion that another program has open
// next, before it measures the room; its line is the run's own. Whether it
// did.
bool DescribeInUse(const StatusFacts& facts, DeskText* text, Verdicts* verdicts) {
  const bool looked = ReachesTheFilesChecks(facts);
  if (!looked || facts.in_use.empty() || verdicts->Ended()) {
    return false;
  }
  *text += facts.in_use;
  verdicts->AddAhead(kExitRefused, Msg::kStatusInUse, EndReason::kInUse);
  return true;
}

void DescribeCopies(const StatusFacts& facts, DeskText* text) {
  if (facts.last_run != StatusFacts::LastRun::kRead &&
      facts.last_run != StatusFacts::LastRun::kNone) {
    return;
  }
  if (facts.copies.empty()) {
    *text += Line(DeskText(Msg::kNoCopyKept));
    return;
  }
  *text += Line(DeskText(Msg::kCopiesKept));
  for (const CopyFolderLook& copy : facts.copies) {
    *text += CopyFolderLine(copy);
  }
}

void DescribeLastRun(const StatusFacts& facts, DeskText* text) {
  switch (facts.last_run) {
    case StatusFacts::LastRun::kUnchecked:
      *text += Line(DeskText(Msg::kStatusNotChecked));
      break;
    case StatusFacts::LastRun::kNone:
      break;
    case StatusFacts::LastRun::kUnreadable:
      *text += Line(DeskText(Msg::kStateUnreadableLine, {{"reason", facts.unreadable_why}}));
      break;
    case StatusFacts::LastRun::kRead:
      *text += Line(LastRunLine(facts.state));
      break;
  }
}

// What the result line says of a database: its version now, and what a run
// would do with it, by its standing and what the last run left of it.
ResultDatabase ResultOf(const StatusFacts& facts, const std::vector<LeftOverPlan>& plans,
                        const char* file, const DatabaseLook& standing, std::int32_t target) {
  ResultDatabase result;
  if (standing.state == DatabaseLook::kVersion) {
    result.version = standing.version;
  }
  switch (standing.state) {
    case DatabaseLook::kVersion:
      result.outcome =
          standing.version == target ? DatabaseOutcome::kUpToDate : DatabaseOutcome::kUpgrade;
      break;
    case DatabaseLook::kNoVersionRow:
    case DatabaseLook::kNoVersionTable:
      result.outcome = DatabaseOutcome::kUpgrade;
      break;
    case DatabaseLook::kMissing:
    case DatabaseLook::kEmptyFile:
      result.outcome = DatabaseOutcome::kAbsent;
      break;
    case DatabaseLook::kVerinfoUnread:
    case DatabaseLook::kProbeFailed:
    case DatabaseLook::kCannotLook:
    case DatabaseLook::kCannotOpen:
      result.outcome = DatabaseOutcome::kUnreadable;
      break;
    case DatabaseLook::kBesideCompanion:
      result.outcome = DatabaseOutcome::kInUse;
      break;
    case DatabaseLook::kNotOpened:
      result.outcome = DatabaseOutcome::kUnchecked;
      break;
  }
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (facts.state.databases[i].name != file) {
      continue;
    }
    switch (plans[i].step) {
      case LeftOverStep::kPutBack:
        result.outcome = DatabaseOutcome::kPutBack;
        break;
      case LeftOverStep::kWaitForClient:
        result.outcome = DatabaseOutcome::kHalfUpgraded;
        break;
      case LeftOverStep::kAwaitChoice:
      case LeftOverStep::kCopyMissing:
      case LeftOverStep::kCannotOpenCopy:
        result.outcome = DatabaseOutcome::kAwaitsChoice;
        break;
      case LeftOverStep::kLookAtCopy:
      case LeftOverStep::kLookAtFile:
      case LeftOverStep::kNone:
      case LeftOverStep::kLetGo:
      case LeftOverStep::kPutBackDone:
        break;
    }
  }
  return result;
}

}  // namespace

StatusDescription DescribeStatus(const StatusFacts& facts) {
  Verdicts verdicts;
  DeskText text = Line(DeskText(Msg::kFolderLine, {{"folder", facts.folder}}));
  // A run finishes these before anything else.
  for (const RestoreLeftBegun& begun : facts.restores_begun) {
    text += Line(DeskText(Msg::kRestoreLeftBegunLine,
                          {{"file", begun.database},
                           {"folder", CopyFolderNamed(CopiesPath(begun.folder), begun.folder)}}));
    verdicts.EndAt(kExitRunWouldChange, Msg::kStatusRestoreToFinish, EndReason::kRestoreUnfinished);
  }
  // A run ends first at a copy folder left unfinished when no state tells.
  if (facts.unfinished) {
    text += UnfinishedCopiesLine(*facts.unfinished);
    verdicts.EndAt(kExitCutRunAwaitsChoice, Msg::kStatusAwaitsChoice, EndReason::kRecordUnreadable);
  }
  const std::vector<LeftOverPlan> plans = PlanLeftOvers(facts);
  DescribeDatabase(facts, plans, kMainDatabaseFile, facts.main, kMainTargetVersion, MainRunWould,
                   &text, &verdicts);
  DescribeDatabase(facts, plans, kArbitrageDatabaseFile, facts.arbitrage, kArbitrageTargetVersion,
                   ArbitrageRunWould, &text, &verdicts);
  if (!DescribeRedirected(facts, &text, &verdicts) && !DescribeInUse(facts, &text, &verdicts)) {
    DescribeRoom(facts, &text, &verdicts);
  }
  DescribeCopies(facts, &text);
  DescribeLastRun(facts, &text);
  text += verdicts.Line();
  StatusDescription description;
  description.text = text;
  description.exit_status = verdicts.ExitStatus();
  description.reason = verdicts.ExitStatus() == kExitDone ? EndReason::kDone : verdicts.Reason();
  description.main = ResultOf(facts, plans, kMainDatabaseFile, facts.main, kMainTargetVersion);
  description.arbitrage =
      ResultOf(facts, plans, kArbitrageDatabaseFile, facts.arbitrage, kArbitrageTargetVersion);
  return description;
}

namespace {

// ---------------------------------------------------------------- looking at the folder

DatabaseLook FromProbe(VerinfoProbe probe) {
  switch (probe) {
    case VerinfoProbe::kNoTable:
      return DatabaseLook{DatabaseLook::kNoVersionTable};
    case VerinfoProbe::kTableWithoutRow:
      return DatabaseLook{DatabaseLook::kVerinfoUnread};
    case VerinfoProbe::kFailed:
      break;
  }
  return DatabaseLook{DatabaseLook::kProbeFailed};
}

// As the run reads it: without a row, the verinfo probe tells a database
// without verinfo, from which a run starts at 11, from one whose version
// cannot be read.
DatabaseLook ReadMainStanding(DbConnection& db) {
  const MainVersionRead read = ReadMainVersionRow(db);
  if (read.row) {
    return DatabaseLook{DatabaseLook::kVersion, read.row->version()};
  }
  return FromProbe(ProbeVerinfoTable(db));
}

// The run takes a failed query for a missing verinfo; the probe tells
// whether it is missing, or the file cannot be read.
DatabaseLook ReadArbitrageStanding(DbConnection& db) {
  const ArbitrageVersionRead read = ReadArbitrageVersionRow(db);
  if (read.query_failed) {
    return FromProbe(ProbeVerinfoTable(db));
  }
  return read.version ? DatabaseLook{DatabaseLook::kVersion, *read.version}
                      : DatabaseLook{DatabaseLook::kNoVersionRow};
}

// Whether `companions` is a rollback journal alone that the engine would not
// play back (empty, or its header zeroed): the library then opens the
// database beside it without writing, and a run goes on as if it were not
// there.
bool IsOnlyAColdJournal(const char* file, const std::vector<CompanionSize>& companions) {
  bool hot = true;
  SystemError why;
  return companions.size() == 1 && companions[0].name == std::string(file) + kJournalSuffix &&
         HasHotJournal(file, &hot, &why) && !hot;
}

// The database `file` and its companions, looked at without opening any:
// none when it is to be opened and read.
std::optional<DatabaseLook> LookAtDatabase(const char* file) {
  DatabaseIdentity identity;
  SystemError why;
  if (!IdentifyDatabase(file, &identity, &why)) {
    DatabaseLook standing{DatabaseLook::kCannotLook};
    standing.why = DescribeText(why);
    return standing;
  }
  if (!identity.file.exists) {
    return DatabaseLook{DatabaseLook::kMissing};
  }
  // A run refuses a link or a second name before it opens anything.
  if (!IsPlainFile(file, &why)) {
    DatabaseLook standing{DatabaseLook::kCannotLook};
    standing.why = DescribeText(why);
    return standing;
  }
  if (!identity.companions.empty() && !IsOnlyAColdJournal(file, identity.companions)) {
    DatabaseLook standing{DatabaseLook::kBesideCompanion};
    standing.companions = identity.companions;
    return standing;
  }
  if (std::string(file) == kArbitrageDatabaseFile && IsEmptyArbitrageFile(identity)) {
    return DatabaseLook{DatabaseLook::kEmptyFile};
  }
  return std::nullopt;
}

// The room that a run's checked start would find, with the databases and
// their change companions counted as the run counts them; none when the
// status of either database cannot be had.
std::optional<RoomCheck> LookAtRoom() {
  std::uint64_t total = 0;
  for (const char* database : {kMainDatabaseFile, kArbitrageDatabaseFile}) {
    FileStatus status;
    SystemError why;
    if (!StatusOf(database, &status, &why)) {
      return std::nullopt;
    }
    if (status.exists) {
      total += status.size + ChangeCompanionBytes(database);
    }
  }
  return CheckRoomForCopies(total);
}

// Makes `*held` from the factory and, unless `*looked` already says where
// `file` stands, reads that through it into `*standing`. False, with the
// reason in `*error`, when the factory gives no connection.
bool ReadStanding(CreateDbFn factory, DbConnection** held, const char* file,
                  const std::optional<DatabaseLook>& looked,
                  DatabaseLook (*read_version)(DbConnection&), DatabaseLook* standing,
                  DeskText* error) {
  DbConnection* db = *held = factory();
  if (db == nullptr) {
    *error = DeskText(Msg::kFactoryGaveNoConnection, {{"factory", kFactoryName}});
    return false;
  }
  if (looked) {
    *standing = *looked;
    return true;
  }
  // Mode 2 only: the run's retry in mode 6 would create the file.
  if (db->Open(file, 1, kOpenReadWrite, 0, 0) != 0) {
    *standing = DatabaseLook{DatabaseLook::kCannotOpen};
  } else {
    *standing = read_version(*db);
  }
  // Whatever the open gave, as the run closes its main connection.
  db->Close();
  return true;
}

// What `copy` holds, looked at in `copies` (dbupgrade-data/copies).
void LookAtCopyFolder(const File& copies, CopyFolderLook* copy) {
  SystemError why;
  FileStatus status;
  if (!StatusIn(copies, copy->name, &status, &why)) {
    copy->why = DescribeText(why);
    return;
  }
  if (!status.exists) {
    return;
  }
  const File folder = OpenFolderIn(copies, copy->name, &why);
  if (!folder) {
    copy->why = DescribeText(why);
    return;
  }
  copy->there = true;
  for (const char* database : {kMainDatabaseFile, kArbitrageDatabaseFile}) {
    if (!StatusIn(folder, database, &status, &why)) {
      copy->why = DescribeText(why);
      break;
    }
    if (status.exists) {
      copy->holds.push_back(database);
    }
  }
}

// The copy folders that `state` names, oldest first, each looked at through
// the folders above it, a link in the place of any refused.
std::vector<CopyFolderLook> LookAtCopies(const RunState& state) {
  std::vector<std::string> names = state.kept_copies;
  if (!state.copy_folder.empty()) {
    names.push_back(state.copy_folder);
  }
  // The copies from before a run that a start version ran over stay, named
  // by their manifest alone: --restore puts them back first.
  if (const File copies = OpenExistingCopies()) {
    if (const std::optional<UnfinishedCopies> half_upgrade = FindOldestHalfUpgrade(copies)) {
      names.push_back(half_upgrade->folder);
    }
  }
  // Their names sort by the time their runs made them.
  std::sort(names.begin(), names.end(), CopyFolderOlder);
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
  DeskText failed;  // why no copy folder can be looked at
  FileStatus status;
  File folder;
  const File data = OpenFolder(kDataFolderName, &why);
  if (!data || !StatusIn(data, kCopiesName, &status, &why)) {
    failed = DescribeText(why);
  } else if (status.exists) {
    folder = OpenFolderIn(data, kCopiesName, &why);
    if (!folder) {
      failed = DescribeText(why);
    }
  }
  for (CopyFolderLook& copy : copies) {
    copy.why = failed;
    if (folder) {
      LookAtCopyFolder(folder, &copy);
    }
  }
  return copies;
}

// The state that the last run left, each database it names looked at again
// as the run does before a put-back, and the copies it names.
// The copy folder `name` of dbupgrade-data/copies, opened without making anything.
File OpenCopyFolder(const std::string& name) {
  SystemError why;
  const File copies = OpenExistingCopies();
  return copies ? OpenFolderIn(copies, name, &why) : File();
}

void LookAtLastRun(StatusFacts* facts) {
  SystemError why;
  switch (ReadRunState(&facts->state, &why)) {
    case StateRead::kNone:
      facts->last_run = StatusFacts::LastRun::kNone;
      facts->unfinished = FindCopiesLeftUnfinished();
      return;
    case StateRead::kUnreadable:
      facts->last_run = StatusFacts::LastRun::kUnreadable;
      facts->unreadable_why = DescribeText(why);
      facts->unfinished = FindCopiesLeftUnfinished();
      return;
    case StateRead::kRead:
      break;
  }
  facts->last_run = StatusFacts::LastRun::kRead;
  TakeProgressOf(&facts->state);
  for (const DatabaseState& database : facts->state.databases) {
    LeftOverLook look;
    if (IdentityShowsLastStatement(database.mark)) {
      const LeftFileLook left = LookAtLeftDatabase(facts->state, database);
      look.file = left.found;
      look.unlike = left.why;
    }
    // The run checks the copies before it puts a database back, and puts back
    // only a database left unfinished: hashing the others' copies is wasted.
    if (database.copied && (IdentityShowsLastStatement(database.mark) ||
                            database.mark == DatabaseMark::kPutBackBegun)) {
      const File copy_folder = OpenCopyFolder(facts->state.copy_folder);
      if (copy_folder) {
        look.copy_not_as_made =
            WhyCopiesNotAsMade(database.name, copy_folder, facts->state.copy_folder);
      }
    }
    // The run looks for other programs before it puts such a database back.
    if (IdentityShowsLastStatement(database.mark)) {
      if (const std::optional<FileUse> use = FindDatabaseInUse({database.name})) {
        look.programs = ProgramsText(*use);
      }
    }
    facts->left.push_back(look);
  }
  facts->copies = LookAtCopies(facts->state);
}

// --status's result line, with its line feed, for `description`.
std::string StatusResultLine(std::time_t started, const StatusDescription& description) {
  ResultFacts result;
  result.command = ResultCommand::kStatus;
  result.exit_status = description.exit_status;
  result.reason = description.reason;
  result.started = started;
  result.process_id = CurrentProcessId();
  result.tool_version = DBUPGRADE_VERSION;
  result.bits = static_cast<int>(sizeof(void*) * 8);
  result.main = description.main;
  result.arbitrage = description.arbitrage;
  return FormatResultLine(result) + "\n";
}

}  // namespace

std::optional<int> CheckStatus(std::chrono::milliseconds guard_patience, DeskText* error) {
  const std::time_t started = std::time(nullptr);
  SystemError why;
  const bool guarded = GuardStatusCheck(guard_patience, &why);
  if (!guarded) {
    SayOnStderr(DeskText(Msg::kStatusUnguarded, {{"reason", DescribeText(why)}}));
  }
  SystemError load_error;
  const CreateDbFn factory = LoadDatabaseFactory(&load_error);
  if (factory == nullptr) {
    *error = DescribeText(load_error);
    StatusDescription unusable;
    unusable.exit_status = kExitNoLibrary;
    unusable.reason = EndReason::kNoLibrary;
    unusable.main.outcome = unusable.arbitrage.outcome = DatabaseOutcome::kUnchecked;
    static_cast<void>(std::fputs(StatusResultLine(started, unusable).c_str(), stdout));
    return std::nullopt;
  }
  StatusFacts facts;
  facts.folder = CurrentFolderText();
  // Every file is looked at before the library opens any: a database with a
  // companion beside it is never opened, and one that changed since a cut
  // run is told by what that run left.
  const std::optional<DatabaseLook> main = LookAtDatabase(kMainDatabaseFile);
  const std::optional<DatabaseLook> arbitrage = LookAtDatabase(kArbitrageDatabaseFile);
  facts.room = LookAtRoom();
  facts.redirected = FindDatabasesRedirected();
  if (!main || main->state != DatabaseLook::kMissing) {
    facts.in_use = FindDatabasesInUse();
  }
  if (guarded) {
    LookAtLastRun(&facts);
    if (const File copies = OpenExistingCopies()) {
      facts.restores_begun = FindRestoresLeftBegun(copies);
    }
  } else {
    // Without the guard a run may hold the folder, so its state says nothing.
    facts.last_run = StatusFacts::LastRun::kUnchecked;
  }
  if (main && main->state == DatabaseLook::kMissing) {
    // Not a client folder, which a run refuses: nothing is opened.
    facts.main = *main;
    facts.arbitrage = arbitrage ? *arbitrage : DatabaseLook{DatabaseLook::kNotOpened};
  } else if (!ReadStanding(factory, &g_main_connection, kMainDatabaseFile, main, ReadMainStanding,
                           &facts.main, error) ||
             !ReadStanding(factory, &g_arbitrage_connection, kArbitrageDatabaseFile, arbitrage,
                           ReadArbitrageStanding, &facts.arbitrage, error)) {
    return std::nullopt;
  }
  // Held for the check alone.
  ReleaseFolderGuard();
  const StatusDescription description = DescribeStatus(facts);
  // The exit status is the answer, whoever reads the text that tells it.
  static_cast<void>(std::fputs(
      (OnScreen(description.text) + StatusResultLine(started, description)).c_str(), stdout));
  return description.exit_status;
}

// What --status says of what it found, and the exit status that counts: the
// databases, their companions, the copies and what the last run left.
#include "run/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clock/shown_time.h"
#include "files/file_layer.h"

namespace {

// The facts carry this path, and the tests expect it back unchanged in the "Folder:" line and in
// the text that says the folder is not the client's.
constexpr char kFolder[] = "/desk/client";
// The name holds the start of the run in UTC and its process number: 11:00:00 UTC on 2026-12-18 is
// the 19:00:00 +08:00 that WithLastRun gives as the start, and 4242 is its process_id. Change one
// of the three and the others must follow, as must the 1797591600 that tests pass with this name.
constexpr char kCopy[] = "20261218T110000Z-4242";
// "dbupgrade-data/copies/", as this system writes a path.
const std::string kCopies =
    DataFilePath("copies") + DataFilePath("copies")[sizeof kDataFolderName - 1];
// kCopies must stay above this line, since these strings are built in the order they are written.
// It ends with the separator taken from the path itself: sizeof counts the terminating zero, so
// sizeof minus 1 is the index just past the folder name, 14 for "dbupgrade-data", which holds '/'
// or '\\' as the system writes it.
const std::string kCopyPath = kCopies + kCopy;

// A copy folder's line: its path and the local time its name holds, `utc`.
std::string CopyFolderAt(const std::string& name, std::int64_t utc) {
  // The time goes through LocalTimeText instead of being spelled out, so that the expected line
  // holds in whatever time zone the tests run. The caller keeps `name` and `utc` in step by hand:
  // "20261216-080000-17" goes with 1797408000, which is 08:00:00 UTC on that day.
  return kCopies + name + " (" + LocalTimeText(utc) + ")";
}

// A look at a database that opened and gave this version. Nothing else is set, so no companion and
// no reason for a failure goes with it.
DatabaseLook At(std::int32_t version) { return DatabaseLook(DatabaseLook::kVersion, version); }

// The look at a database that was left unopened because of the files beside it. It has no version,
// so the text can give only the target. The order of `companions` is the order in which the
// expected line names them.
DatabaseLook Beside(std::vector<CompanionSize> companions) {
  DatabaseLook standing(DatabaseLook::kBesideCompanion);
  standing.companions = companions;
  return standing;
}

// The databases where a run has nothing left to do, and no state.
StatusFacts Upgraded() {
  // Most facts keep their defaults here, and tests rely on that: no last run is told, no copy is
  // listed, and nothing is said of the room, of redirected files or of other programs. The other
  // builders start from this and set only what their case is about.
  StatusFacts facts;
  facts.folder = DeskText::Bytes(kFolder);
  facts.main = At(52);
  facts.arbitrage = At(5);
  return facts;
}

// Both databases are behind, which alone gives exit status 3. The first step is not always the
// version plus one: 28 is expected to start at step 29, but 2 starts at step 2, and a later case
// with 36 starts at step 36. Work out a new expectation from the steps, not by adding one.
StatusFacts Samples() {
  StatusFacts facts = Upgraded();
  facts.main = At(28);
  facts.arbitrage = At(2);
  return facts;
}

// What the state file would record of one database. identity.file.exists is set because a database
// that the run never found is judged otherwise: with exit status 5, no copy and the mark
// kUpgrading, an existing file can count as put back, while one from NotFound does not.
// version_before keeps its default until From sets it.
DatabaseState Database(const char* name, DatabaseMark mark, bool copied, std::int32_t step) {
  DatabaseState database;
  database.name = name;
  database.mark = mark;
  database.copied = copied;
  database.step = step;
  database.identity.file.exists = true;
  return database;
}

// Takes the database by value, so a shared constant such as kPutBack can be reused with another
// version and stays as it is. An empty `version_before` stands for a run that read no version; for
// NewArbitrage.dat without a version row the text then says "none read".
DatabaseState From(DatabaseState database, std::optional<std::int32_t> version_before) {
  database.version_before = version_before;
  return database;
}

// Starts from the same mark as a cut upgrade, with no copy and step 0, and differs in exists
// alone. That makes it the test for a status that looks only at the mark and would tell of a
// put-back of a file that was not there.
DatabaseState NotFound(const char* name) {
  DatabaseState database = Database(name, DatabaseMark::kUpgrading, false, 0);
  database.identity.file.exists = false;
  return database;
}

// A copy folder that could be looked at, whatever it holds. An empty `holds` is a case of its own:
// the folder is there but the copy is not in it, which leads to another exit status than a missing
// folder. Tests that need the folder gone clear `there` afterwards.
CopyFolderLook CopyOf(const std::string& name, std::vector<std::string> holds) {
  CopyFolderLook copy;
  copy.name = name;
  copy.there = true;
  copy.holds = holds;
  return copy;
}

// `facts` with the last run's state: ended with `exit_status` (or cut, for
// -1), its copy folder kCopy holding halvodb.dat, and `database` left as it
// is (`unlike` empty) or otherwise.
StatusFacts WithLastRun(StatusFacts facts, int exit_status, const DatabaseState& database,
                        const std::string& unlike = std::string()) {
  // From here on the last run, its state, `left` and `copies` are replaced whole, so a helper that
  // edits copies[0] or left[0] has to be applied to the result of this function, not to its
  // argument. The looks at the databases in `facts` are kept.
  facts.last_run = StatusFacts::LastRun::kRead;
  facts.state.process_id = 4242;
  facts.state.started = "2026-12-18 19:00:00 +08:00";
  // The phase is what tells a cut run from an ended one. A cut run is stored with exit status 0 as
  // well, so code that read the status without the phase would take it for a run that finished
  // well.
  facts.state.phase = exit_status < 0 ? RunPhase::kMain : RunPhase::kEnded;
  facts.state.exit_status = exit_status < 0 ? 0 : exit_status;
  facts.state.copy_folder = kCopy;
  facts.state.databases = {database};
  // With `unlike` empty the look keeps its defaults, which the cases expect to read as "exactly as
  // that run left it". Any other text sets kChanged, also where the text says that the file cannot
  // be looked at, and is what the expected line prints after "and it".
  LeftOverLook look;
  if (!unlike.empty()) {
    look.file = FileFound::kChanged;
    look.unlike = DeskText::Bytes(unlike);
  }
  // `left` runs parallel to state.databases: entry 0 is the look at the first database of the
  // state. Whoever adds a database to one must add to the other at the same index, as
  // WithArbitrageCut does.
  facts.left = {look};
  facts.copies = {CopyOf(kCopy, {"halvodb.dat"})};
  return facts;
}

// The result line's reason: "done" with status 0 alone, so that a script
// that reads the reason never takes a status that needs doing for done.
void ExpectReasonGoesWithStatus(const StatusDescription& description) {
  // Comparing the two conditions for equality checks both directions at once: kDone with status 3
  // fails, and so does any other reason with status 0. Status 0 is also expected where
  // NewArbitrage.dat is missing, so that case must give kDone too.
  EXPECT_EQ(description.reason == EndReason::kDone, description.exit_status == 0)
      << ReasonWord(description.reason) << " with " << description.exit_status << " in\n"
      << description.text.English();
}

// The newline fixes where the line ends, but nothing fixes where it starts: "version 5" would also
// be found at the end of "target version 5". Expected lines are therefore given whole, with the
// two leading spaces of a detail line. The last line of the text needs its newline as well.
bool Says(const StatusDescription& description, const std::string& line) {
  return description.text.English().find(line + "\n") != std::string::npos;
}

// Being at the target does not mean that a run writes nothing: it stamps the same version again,
// and the status is still 0.
TEST(Status, UpgradedDatabasesWithoutAStateAreAtTheirTargets) {
  const StatusDescription description = DescribeStatus(Upgraded());
  EXPECT_EQ(description.exit_status, 0);
  // The whole text is compared, so a line too many fails here, which Says cannot notice. It also
  // shows that without a state no word is said of a last run, while the absence of copies is said.
  EXPECT_EQ(description.text.English(),
            "Folder: /desk/client\n"
            "halvodb.dat: version 52, target version 52\n"
            "  up to date: a run only stamps 52 again\n"
            "NewArbitrage.dat: version 5, target version 5\n"
            "  up to date: a run only stamps 5 again\n"
            "No copy of the databases is kept.\n"
            "Both databases are at their target versions (exit status 0).\n");
}

// One report with the four things that can be said of a copy folder: both databases held, missing,
// one database held, and cannot be looked at. None of them changes the exit status, which comes
// from the two old versions.
TEST(Status, TheSamplesNeedARunAndTheCopiesKeptAreListedOldestFirst) {
  StatusFacts facts = Samples();
  // The state is filled in by hand, without WithLastRun, because no database is to be listed in
  // it: the last run is then told in one line and no detail line appears under the databases.
  // exit_status keeps its default, expected as 0.
  facts.last_run = StatusFacts::LastRun::kRead;
  facts.state.process_id = 4242;
  facts.state.started = "2026-12-18 19:00:00 +08:00";
  facts.state.phase = RunPhase::kEnded;
  // The folders are given in the order of their times, and the expected text lists them in that
  // order. The numbers further down are those times in seconds since 1970 UTC: 1797408000,
  // 1797494400, 1797591600 and 1797595200 are 08:00 on the 16th, 08:00 on the 17th, 11:00 on the
  // 18th and 12:00 on the 18th. Both ways of writing the time in a folder's name, with and without
  // T and Z, are covered.
  facts.copies = {CopyOf("20261216-080000-17", {"halvodb.dat", "NewArbitrage.dat"}),
                  CopyOf("20261217-080000-18", {}), CopyOf(kCopy, {"NewArbitrage.dat"})};
  // A folder that is gone keeps its place in the list and is said to be missing, instead of being
  // left out.
  facts.copies[1].there = false;
  // This look failed, so nothing is known of the folder or of what it holds. The reason in `why`
  // is what sets it apart from the missing folder above and is printed in brackets.
  CopyFolderLook unseen;
  unseen.name = "20261218-120000-19";
  unseen.why = DeskText::Bytes("copies: Permission denied");
  facts.copies.push_back(unseen);
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, 3);
  EXPECT_EQ(
      description.text.English(),
      "Folder: /desk/client\n"
      "halvodb.dat: version 28, target version 52\n"
      "  a run takes steps 29 to 51, then stamps 52\n"
      "NewArbitrage.dat: version 2, target version 5\n"
      "  a run takes steps 2 to 4, then stamps 5\n"
      "Copies kept (dbupgrade --restore puts back those from before the earliest run left unfinished, else the newest):\n"
      "  " +
          CopyFolderAt("20261216-080000-17", 1797408000) + ": halvodb.dat, NewArbitrage.dat\n  " +
          CopyFolderAt("20261217-080000-18", 1797494400) + ": missing\n  " +
          CopyFolderAt(kCopy, 1797591600) + ": NewArbitrage.dat\n  " +
          CopyFolderAt("20261218-120000-19", 1797595200) +
          ": cannot be looked at (copies: Permission denied)\n"
          "The last run (process 4242, started 2026-12-18 19:00:00 +08:00) finished with exit"
          " status 0\n"
          "A run would change something (exit status 3).\n");
}

// One look at each database and what must come of the pair. `lines` need not be the whole text:
// each is searched for separately, so a case names only those it is about. `name` becomes part of
// the test's name, so it has to be unique in its suite and made of letters and digits.
struct StandingCase {
  const char* name;
  DatabaseLook main;
  DatabaseLook arbitrage;
  int exit_status;
  std::vector<std::string> lines;
};

// The two looks give a single exit status, and the cases fix which one wins: 8 over 4 when one
// file has a companion and the other cannot be opened, 8 over 3, 4 over 3 when halvodb.dat is at
// 28 beside a NewArbitrage.dat with a log, and 3 over the 0 of an empty NewArbitrage.dat.
class StandingIs : public ::testing::TestWithParam<StandingCase> {};

TEST_P(StandingIs, SaidWithWhatARunDoesAndTheStatusThatCounts) {
  // The rest of the facts stay those of Upgraded, so the status can come only from the two looks
  // of the case.
  StatusFacts facts = Upgraded();
  facts.main = GetParam().main;
  facts.arbitrage = GetParam().arbitrage;
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, GetParam().exit_status) << description.text.English();
  ExpectReasonGoesWithStatus(description);
  for (const std::string& line : GetParam().lines) {
    EXPECT_TRUE(Says(description, line)) << line << "\nin\n" << description.text.English();
  }
}

// For halvodb.dat alone, as the reason names that file. A failed look at NewArbitrage.dat needs a
// reason of its own and is built where it is used.
DatabaseLook CannotLook() {
  DatabaseLook standing(DatabaseLook::kCannotLook);
  standing.why = DeskText::Bytes("halvodb.dat: Permission denied");
  return standing;
}

// Used where NewArbitrage.dat cannot be opened or the query of its tables fails. The same failed
// query on halvodb.dat has another line, as there a run refuses to start at all instead of failing
// on the one database.
const char kWouldFail[] =
    "  a run would fail on it: the client may be holding it, or it is read-only or damaged";
// The closing line for status 0 when there is one database to bring up to date. A missing
// NewArbitrage.dat and an empty one share it, but only while halvodb.dat is at 52; at 28 the
// closing line is that of status 3.
const char kNoArbitrage[] =
    "halvodb.dat is at its target version, and this desk has no NewArbitrage.dat to upgrade (exit"
    " status 0).";
// A journal or a write-ahead log left beside a SQLite database can make the next open write to the
// database to recover it. A status must not change what it reports on, so such a database is named
// with its companions and their sizes, and its version stays untold.
const char kCompanionDetail[] =
    "  the client is running, or stopped mid-write: opening it would let the engine finish its"
    " recovery, which writes the file";

INSTANTIATE_TEST_SUITE_P(
    Cases, StandingIs,
    ::testing::Values(
        StandingCase{"HotJournal",
                     Beside({{"halvodb.dat-journal", 4616}}),
                     At(5),
                     4,
                     {"halvodb.dat: not opened, as halvodb.dat-journal (4616 bytes) lies beside it,"
                      " target version 52",
                      kCompanionDetail, "NewArbitrage.dat: version 5, target version 5",
                      "A companion file lies beside a database (exit status 4)."}},
        StandingCase{
            "LogAndIndex",
            At(28),
            Beside({{"NewArbitrage.dat-wal", 8272}, {"NewArbitrage.dat-shm", 32768}}),
            4,
            {"NewArbitrage.dat: not opened, as NewArbitrage.dat-wal (8272 bytes) and"
             " NewArbitrage.dat-shm (32768 bytes) lie beside it, target version 5",
             kCompanionDetail, "A companion file lies beside a database (exit status 4)."}},
        StandingCase{
            "ThreeCompanions",
            Beside({{"halvodb.dat-journal", 0}, {"halvodb.dat-wal", 0}, {"halvodb.dat-shm", 0}}),
            At(5),
            4,
            {"halvodb.dat: not opened, as halvodb.dat-journal (0 bytes), halvodb.dat-wal"
             " (0 bytes) and halvodb.dat-shm (0 bytes) lie beside it, target version 52"}},
        // What passes by itself counts after what needs a person.
        StandingCase{"CompanionBesideAndOtherUnreadable",
                     Beside({{"halvodb.dat-journal", 4616}}),
                     DatabaseLook(DatabaseLook::kCannotOpen),
                     8,
                     {"A database cannot be opened or read (exit status 8)."}},
        StandingCase{"NotAClientFolder",
                     DatabaseLook(DatabaseLook::kMissing),
                     DatabaseLook(DatabaseLook::kNotOpened),
                     8,
                     {"halvodb.dat: file missing, target version 52",
                      "  no halvodb.dat in /desk/client: this is not the client's folder, and a"
                      " run refuses it",
                      "NewArbitrage.dat: not opened in a folder that is not the client's, target"
                      " version 5",
                      "This is not the client's folder (exit status 8)."}},
        StandingCase{"NoVerinfo",
                     DatabaseLook(DatabaseLook::kNoVersionTable),
                     At(5),
                     8,
                     {"halvodb.dat: no version: there is no verinfo table, target version 52",
                      "  a run refuses it: with no verinfo its version can never be written, and"
                      " every upgrade would be put back",
                      "halvodb.dat has no verinfo table to write its version in (exit status 8)."}},
        StandingCase{"VerinfoWithoutARow",
                     DatabaseLook(DatabaseLook::kVerinfoUnread),
                     At(5),
                     8,
                     {"halvodb.dat: no version: verinfo is there, but its query gives none, target"
                      " version 52",
                      "  a run refuses it: from version 11 it would insert every step's rows again",
                      "A database cannot be opened or read (exit status 8)."}},
        StandingCase{"ProbeFailed",
                     DatabaseLook(DatabaseLook::kProbeFailed),
                     At(5),
                     8,
                     {"halvodb.dat: no version: the query of its tables fails, target version 52",
                      "  a run refuses it: from version 11 it would insert every step's rows"
                      " again"}},
        StandingCase{"ArbitrageProbeFailed",
                     At(52),
                     DatabaseLook(DatabaseLook::kProbeFailed),
                     8,
                     {"NewArbitrage.dat: no version: the query of its tables fails, target"
                      " version 5",
                      kWouldFail}},
        StandingCase{"ArbitrageWithoutVerinfo",
                     At(52),
                     DatabaseLook(DatabaseLook::kNoVersionTable),
                     3,
                     {"  a run makes the version table, creates the order tables, takes steps 2"
                      " to 4, then stamps 5"}},
        StandingCase{"CannotLook",
                     CannotLook(),
                     At(5),
                     8,
                     {"halvodb.dat: cannot be looked at (halvodb.dat: Permission denied), target"
                      " version 52",
                      "  a run refuses this folder while it cannot be looked at",
                      "A database cannot be opened or read (exit status 8)."}},
        StandingCase{
            "CannotOpen",
            At(28),
            DatabaseLook(DatabaseLook::kCannotOpen),
            8,
            {"NewArbitrage.dat: exists but cannot be opened, target version 5", kWouldFail}},
        StandingCase{"NoArbitrageModule",
                     At(52),
                     DatabaseLook(DatabaseLook::kMissing),
                     0,
                     {"  a run does not create it: its open fails and is reported", kNoArbitrage}},
        StandingCase{"EmptyArbitrageFile",
                     At(52),
                     DatabaseLook(DatabaseLook::kEmptyFile),
                     0,
                     {"NewArbitrage.dat: an empty file, with nothing beside it, target version 5",
                      "  a run takes it for a missing one: it makes no copy of it and counts none"
                      " of its failed statements",
                      kNoArbitrage}},
        StandingCase{"EmptyArbitrageFileBesideAnOldMain",
                     At(28),
                     DatabaseLook(DatabaseLook::kEmptyFile),
                     3,
                     {"A run would change something (exit status 3)."}}),
    [](const ::testing::TestParamInfo<StandingCase>& test) { return test.param.name; });

// A missing NewArbitrage.dat usually gets a detail line saying that a run does not create it. Here
// a run would refuse the folder before coming to that, so the line must be absent, and only a
// comparison of the whole text can show it.
TEST(Status, InAFolderThatARunRefusesNothingIsSaidOfWhatItWouldDo) {
  StatusFacts facts = Upgraded();
  facts.main = DatabaseLook(DatabaseLook::kMissing);
  facts.arbitrage = DatabaseLook(DatabaseLook::kMissing);
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, 8);
  EXPECT_EQ(description.text.English(),
            "Folder: /desk/client\n"
            "halvodb.dat: file missing, target version 52\n"
            "  no halvodb.dat in /desk/client: this is not the client's folder, and a run"
            " refuses it\n"
            "NewArbitrage.dat: file missing, target version 5\n"
            "No copy of the databases is kept.\n"
            "This is not the client's folder (exit status 8).\n");
}

// Unlike StandingCase this holds complete facts, so one type serves the four suites below, whose
// cases combine the builders freely. `not_said` has a default, so that a case with nothing to
// forbid can leave it out.
struct LeftCase {
  const char* name;
  StatusFacts facts;
  int exit_status;
  std::vector<std::string> lines;
  std::vector<std::string> not_said = {};
};

// The status a case's facts give, and the lines said and not said.
void ExpectDescribed(const LeftCase& expected) {
  // The shared body of four parameterized suites. Status, reason and lines are all checked with
  // EXPECT, so a failing case reports everything that is off in one go, each time with the text
  // that was made.
  const StatusDescription description = DescribeStatus(expected.facts);
  EXPECT_EQ(description.exit_status, expected.exit_status) << description.text.English();
  ExpectReasonGoesWithStatus(description);
  for (const std::string& line : expected.lines) {
    EXPECT_TRUE(Says(description, line)) << line << "\nin\n" << description.text.English();
  }
  // These are looked for anywhere in the text, not as whole lines. A short word therefore forbids
  // much: "room" rules out the refusal, its closing line and any other mention.
  for (const std::string& text : expected.not_said) {
    EXPECT_EQ(description.text.English().find(text), std::string::npos)
        << text << "\nin\n"
        << description.text.English();
  }
}

// The cases show the order in which a run judges a database left half upgraded. Its copy comes
// first: a missing folder gives 8, a folder without the copy gives 6. Then comes the file: changed
// since gives 6, open in another program gives 7. Only a database that passes all of this gives 3,
// put back and then upgraded. With both copy and file at fault the text tells of the copy and must
// not say that the file has changed.
class LeftByTheLastRun : public ::testing::TestWithParam<LeftCase> {};

// Several cases repeat one state with a single fact altered, such as kCut as left, changed, in use
// or without its copy. Read them side by side to see what each fact does to the status.
TEST_P(LeftByTheLastRun, SaysWhatTheNextRunDoesWithIt) { ExpectDescribed(GetParam()); }

// Also listed among the texts that must not appear: where a run would stop before it upgrades
// halvodb.dat, with 6, 7 or a missing copy, promising steps 29 to 51 would mislead. It is still
// expected with status 8 after a put-back, as a run would take those steps again.
constexpr char kPlan[] = "  a run takes steps 29 to 51, then stamps 52";
// It goes in through WithLastRun and comes out in the expected line, and as a forbidden text it
// shows that a change was not mentioned. WithArbitrageCut gets the same English words from a
// message instead, so this wording and that message must agree.
constexpr char kChanged[] = "has changed since the tool's last statement";
// Follows the colon after what was found on the file. It offers two ways on, because the copy is
// still there; kNotHeld offers only the start version.
const std::string kChoice =
    "a run touches nothing (exit status 6). Either put back the copies made before that run with"
    " \"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start from,"
    " which runs the steps from that number on";

// Starts with a space because it comes directly after the path of the copy folder. Without the
// copy no restore can help, so the start version is the one way that is offered, also where the
// put-back was only pending.
const std::string kNotHeld =
    " does not hold its copy: it cannot be put back, and a run touches nothing (exit status 6);"
    " run \"dbupgrade <version>\" with the version to start from, which runs the steps from that"
    " number on (\"dbupgrade --restore\" has no copy of it)";

// Cut during step 31 with a copy made, so a run has something to put back. Without a copy, as in
// CutWithoutACopy, the same mark leads to status 0: such a run had executed nothing but a version
// stamp.
const DatabaseState kCut = Database("halvodb.dat", DatabaseMark::kUpgrading, true, 31);
// Its upgrade is known to have to be undone, but the put-back has not started. The file may have
// changed since, so it is judged as a cut one is: changed gives 6, in use gives 7, and as left
// gives 3.
const DatabaseState kPending = Database("halvodb.dat", DatabaseMark::kPutBackPending, true, 31);
// Here an empty copy folder is good news. The put-back moves the copy into place, so a copy gone
// from a folder that is still there means that the move was done, and a run has only to note it:
// status 3. The same empty folder with kCut or kPending gives 6. A missing folder gives 8 for all
// three.
const DatabaseState kBegun = Database("halvodb.dat", DatabaseMark::kPutBackBegun, true, 31);
// The run started from 28, went as far as step 35 and was put back. It is told with status 8 only
// if that run ended with 5 and a run now would start from that same version: Samples at 28
// matches, while a database now at 36, or a run that had started from 44, gives plain status 3. A
// warning in those cases would hold up a run that starts elsewhere.
const DatabaseState kPutBack = From(Database("halvodb.dat", DatabaseMark::kPutBack, true, 35), 28);

// Needs the copies[0] that WithLastRun puts in. `holds` is cleared along with `there`, as a folder
// that is gone cannot hold anything.
StatusFacts WithoutCopyFolder(StatusFacts facts) {
  facts.copies[0].there = false;
  facts.copies[0].holds.clear();
  return facts;
}

// The folder stays and its contents go. This is a different finding from a missing folder and is
// told apart from it by `there` alone.
StatusFacts WithEmptyCopyFolder(StatusFacts facts) {
  facts.copies[0].holds.clear();
  return facts;
}

// Replaces the look at the file as it is now and leaves alone what the last run recorded of it.
// The two may disagree, and many cases are about just that.
StatusFacts WithArbitrage(StatusFacts facts, DatabaseLook arbitrage) {
  facts.arbitrage = arbitrage;
  return facts;
}

// The same for halvodb.dat. As it touches only `main`, it can be applied before or after
// WithLastRun with the same result.
StatusFacts WithMain(StatusFacts facts, DatabaseLook main) {
  facts.main = main;
  return facts;
}

// The last run's first database open in the client.
StatusFacts InUse(StatusFacts facts) {
  // Needs the entry that WithLastRun adds to `left`. A name in `programs` turns a put-back that a
  // run could do at once into one that has to wait: status 3 becomes 7.
  facts.left[0].programs = DeskText::Bytes("the client");
  return facts;
}

StatusFacts InUseSecond(StatusFacts facts) {
  // Index 1 exists only after WithArbitrageCut has added the second database, so that call has to
  // be inside this one.
  facts.left[1].programs = DeskText::Bytes("the client");
  return facts;
}

StatusFacts WithArbitrageCut(StatusFacts facts) {
  // Adds to the state, to `left` and to the files in the copy folder together. Without the look
  // the second database would have nothing to be judged by, and without the held file it would be
  // said to lack its copy instead of to have changed.
  facts.state.databases.push_back(Database("NewArbitrage.dat", DatabaseMark::kUpgrading, true, 3));
  // The reason is a message here, not plain bytes, so that it is translated with the rest: the
  // Chinese test expects it in Chinese, and bytes would come through in English.
  facts.left.push_back(LeftOverLook{FileFound::kChanged, DeskText(Msg::kChangedSince), {}, {}});
  facts.copies[0].holds.push_back("NewArbitrage.dat");
  return facts;
}

// The closing line and status follow the first database that ends a run, not the worst one:
// halvodb.dat changed gives 6 even if NewArbitrage.dat is open elsewhere, which would give 7. What
// the last run left also comes before how the folder stands now, so 6 wins over a companion's 4
// and even over a missing halvodb.dat. After a put-back the version before counts, and a
// halvodb.dat without verinfo stands for 11 there: a run from 11 is said to start again from the
// same version, though the closing line names the missing table.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftByTheLastRun,
    ::testing::Values(
        LeftCase{"CutAsLeft",
                 WithLastRun(Samples(), -1, kCut),
                 3,
                 {"halvodb.dat: version 28, target version 52",
                  "  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 31 of its upgrade, and it is"
                  " exactly as that run left it: a run puts it back from its copy in " +
                      kCopyPath + ", then upgrades it",
                  kPlan,
                  std::string("The last run (process 4242, started 2026-12-18 19:00:00 +08:00"
                              ") was cut"
                              " short during the upgrade of halvodb.dat"),
                  "A run would change something (exit status 3)."},
                 {}},
        LeftCase{
            "CutAtItsStart",
            WithLastRun(Samples(), -1, Database("halvodb.dat", DatabaseMark::kUpgrading, true, 0)),
            3,
            {"  the run of 2026-12-18 19:00:00 +08:00 was cut before the first statement of its"
             " upgrade, and it is exactly as that run left it: a run puts it back from its"
             " copy in " +
             kCopyPath + ", then upgrades it"},
            {}},
        LeftCase{"CutAndChanged",
                 WithLastRun(Samples(), -1, kCut, kChanged),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 31 of its upgrade, and it " +
                      std::string(kChanged) + ": " + kChoice,
                  "A cut run awaits a choice (exit status 6)."},
                 {kPlan}},
        LeftCase{"CutAndCannotBeLookedAt",
                 WithLastRun(Samples(), -1, kCut, "cannot be looked at (halvodb.dat: I/O error)"),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 31 of its upgrade, and it"
                  " cannot be looked at (halvodb.dat: I/O error): " +
                  kChoice}},
        // A run that awaited a choice ended so, keeping the cut run's marks.
        LeftCase{"AwaitedAChoice",
                 WithLastRun(Samples(), 6, kCut, kChanged),
                 6,
                 {"The last run (process 4242, started 2026-12-18 19:00:00 +08:00"
                  ") finished with exit"
                  " status 6"},
                 {}},
        LeftCase{"CutWithoutItsCopyFolder",
                 WithoutCopyFolder(WithLastRun(Samples(), -1, kCut)),
                 8,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " left it to be put back from its copy, but " +
                      kCopyPath + " is missing: it cannot be put back",
                  "The copy that a put-back needs is missing (exit status 8)."},
                 {kPlan}},
        // As the run finds it: a start version is the one way on.
        LeftCase{"CutWithoutItsCopy",
                 WithEmptyCopyFolder(WithLastRun(Samples(), -1, kCut)),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " left it to be put back from its copy, but " +
                      kCopyPath + kNotHeld,
                  "A cut run awaits a choice (exit status 6)."},
                 {kPlan}},
        // The run looks at the copy before the file.
        LeftCase{"CutAndChangedWithoutItsCopy",
                 WithEmptyCopyFolder(WithLastRun(Samples(), -1, kCut, kChanged)),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " left it to be put back from its copy, but " +
                  kCopyPath + kNotHeld},
                 {kChanged}},
        LeftCase{"CutAndChangedWithoutItsCopyFolder",
                 WithoutCopyFolder(WithLastRun(Samples(), -1, kCut, kChanged)),
                 8,
                 {"The copy that a put-back needs is missing (exit status 8)."},
                 {kChanged}},
        LeftCase{"PendingWithoutItsCopy",
                 WithEmptyCopyFolder(WithLastRun(Samples(), 7, kPending)),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " left it to be put back from its copy, but " +
                      kCopyPath + kNotHeld,
                  "A cut run awaits a choice (exit status 6)."},
                 {kPlan}},
        LeftCase{"PendingAsLeft",
                 WithLastRun(Samples(), 7, kPending),
                 3,
                 {"  its put-back from its copy in " + kCopyPath +
                      " is pending since the run of 2026-12-18 19:00:00 +08:00"
                      ", and it is exactly as the"
                      " tool left it: a run puts it back once no other program has it open, then"
                      " upgrades it",
                  kPlan, "A run would change something (exit status 3)."},
                 {}},
        // The run looks for other programs before it puts a database back.
        LeftCase{"PendingInUse",
                 InUse(WithLastRun(Samples(), 7, kPending)),
                 7,
                 {"  the run of 2026-12-18 19:00:00 +08:00 left it half upgraded, and it is open in"
                  " the client: a run touches nothing (exit status 7) until no other program has"
                  " it open, then puts it back from its copy",
                  "A put-back is pending: close the client and run dbupgrade again (exit status"
                  " 7)."},
                 {kPlan}},
        LeftCase{"CutInUse",
                 InUse(WithLastRun(Samples(), -1, kCut)),
                 7,
                 {"A put-back is pending: close the client and run dbupgrade again (exit status"
                  " 7)."},
                 {kPlan}},
        LeftCase{"PendingAndChanged",
                 WithLastRun(Samples(), 7, kPending, kChanged),
                 6,
                 {"  its put-back from its copy in " + kCopyPath +
                  " is pending since the run of 2026-12-18 19:00:00 +08:00"
                  ", and it " +
                  kChanged + ": " + kChoice},
                 {kPlan}},
        LeftCase{"Begun",
                 WithLastRun(Samples(), -1, kBegun),
                 3,
                 {"  its put-back from its copy in " + kCopyPath +
                      ", begun by the run of 2026-12-18 19:00:00 +08:00"
                      ", was cut midway: a run finishes"
                      " it, then upgrades it",
                  kPlan},
                 {}},
        LeftCase{"BegunWithItsCopyInPlace",
                 WithEmptyCopyFolder(WithLastRun(Samples(), -1, kBegun)),
                 3,
                 {"  its put-back, begun by the run of 2026-12-18 19:00:00 +08:00"
                  ", had put its copy in"
                  " place: a run notes it done, then upgrades it",
                  kPlan}},
        LeftCase{"BegunWithoutItsCopyFolder",
                 WithoutCopyFolder(WithLastRun(Samples(), -1, kBegun)),
                 8,
                 {"The copy that a put-back needs is missing (exit status 8)."}},
        LeftCase{"PutBackFromThisVersion",
                 WithLastRun(Samples(), 5, kPutBack),
                 8,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " was put back (exit status 5), and a run would"
                  " start again from the same version (28): find out why in dbupgrade.log before"
                  " running it again",
                  kPlan, "The last run from this version was put back (exit status 8)."}},
        // The run started from 11, as runs did on a halvodb.dat without verinfo
        // before they refused it: the refusal is what a run meets first.
        LeftCase{
            "PutBackFromWithoutVerinfo",
            WithMain(WithLastRun(Samples(), 5, From(kPutBack, 11)),
                     DatabaseLook(DatabaseLook::kNoVersionTable)),
            8,
            {"  the run of 2026-12-18 19:00:00 +08:00 was put back (exit status 5), and a run"
             " would start again from the same version (11): find out why in dbupgrade.log before"
             " running it again",
             "halvodb.dat has no verinfo table to write its version in (exit status 8)."}},
        LeftCase{"ArbitragePutBackWithoutAVersion",
                 WithLastRun(WithArbitrage(Samples(), DatabaseLook(DatabaseLook::kNoVersionRow)), 5,
                             From(Database("NewArbitrage.dat", DatabaseMark::kPutBack, true, 5),
                                  std::nullopt)),
                 8,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " was put back (exit status 5), and a run would"
                  " start again from the same version (none read): find out why in dbupgrade.log"
                  " before running it again"}},
        LeftCase{"ArbitragePutBackWithoutAVersionThatHasOneNow",
                 WithLastRun(Samples(), 5,
                             From(Database("NewArbitrage.dat", DatabaseMark::kPutBack, true, 5),
                                  std::nullopt)),
                 3,
                 {},
                 {"was put back"}},
        // Upgraded since by other means, or started from a version given on
        // the command line: a run now starts elsewhere.
        LeftCase{"PutBackThenUpgraded",
                 WithMain(WithLastRun(Samples(), 5, kPutBack), At(36)),
                 3,
                 {"  a run takes steps 36 to 51, then stamps 52"},
                 {"was put back"}},
        LeftCase{"PutBackFromAGivenVersion",
                 WithLastRun(Samples(), 5, From(kPutBack, 44)),
                 3,
                 {},
                 {"was put back"}},
        // A state that names no version before: not told.
        LeftCase{"PutBackFromAnUnknownVersion",
                 WithLastRun(Samples(), 5, From(kPutBack, std::nullopt)),
                 3,
                 {},
                 {"was put back"}},
        // A database that had only its stamp to write was left as it was.
        LeftCase{
            "StampOnlyLeftAsItWas",
            WithLastRun(Upgraded(), 5,
                        From(Database("halvodb.dat", DatabaseMark::kUpgrading, false, 52), 52)),
            8,
            {"  the run of 2026-12-18 19:00:00 +08:00 was put back (exit status 5), and a run would"
             " start again from the same version (52): find out why in dbupgrade.log before"
             " running it again"}},
        // A database the run did not find.
        LeftCase{"NotFoundInARunThatEndedWithFive",
                 WithLastRun(WithArbitrage(Upgraded(), DatabaseLook(DatabaseLook::kMissing)), 5,
                             NotFound("NewArbitrage.dat")),
                 0,
                 {},
                 {"was put back"}},
        LeftCase{
            "StampedInARunThatEndedWithFive",
            WithLastRun(Upgraded(), 5, Database("halvodb.dat", DatabaseMark::kStamped, true, 52)),
            0,
            {},
            {"put back"}},
        LeftCase{"EndedWellAfterAPutBackMark",
                 WithLastRun(Upgraded(), 0, kPutBack),
                 0,
                 {},
                 {"was put back"}},
        // A cut run that made no copy left nothing to put back.
        LeftCase{"CutWithoutACopy",
                 WithLastRun(Upgraded(), -1,
                             Database("halvodb.dat", DatabaseMark::kUpgrading, false, 52)),
                 0,
                 {"The last run (process 4242, started 2026-12-18 19:00:00 +08:00"
                  ") was cut short during"
                  " the upgrade of halvodb.dat; it had made no copy, so it had run no statement"
                  " but a version stamp"},
                 {"put back"}},
        // The run puts the pending database back, then stops at the cut one.
        LeftCase{"AChoiceAfterAPendingPutBackOutweighsACompanion",
                 WithArbitrageCut(WithMain(WithLastRun(Samples(), 7, kPending),
                                           Beside({{"halvodb.dat-journal", 512}}))),
                 6,
                 {"A cut run awaits a choice (exit status 6)."}},
        // The run ends at the first database that ends it, as --status says.
        LeftCase{"TheFirstDatabaseThatEndsTheRunCounts",
                 InUseSecond(WithArbitrageCut(WithLastRun(Samples(), -1, kCut, kChanged))),
                 6,
                 {"A cut run awaits a choice (exit status 6)."}},
        LeftCase{"AChoiceOutweighsACompanion",
                 WithArbitrageCut(WithMain(WithLastRun(Samples(), -1, kCut),
                                           Beside({{"halvodb.dat-journal", 512}}))),
                 6,
                 {"  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 31 of its upgrade, and it is"
                  " exactly as that run left it: a run puts it back from its copy in " +
                      kCopyPath + ", then upgrades it",
                  "  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 3 of its upgrade, and it " +
                      std::string(kChanged) + ": " + kChoice,
                  "A cut run awaits a choice (exit status 6)."}},
        // SystemAnswer as the run would find it: it puts back a cut run's database
        // before it looks at the folder.
        LeftCase{"ACutRunInAFolderWithoutHalvodb",
                 WithMain(WithLastRun(Samples(), -1, kCut, kChanged),
                          DatabaseLook(DatabaseLook::kMissing)),
                 6,
                 {"  no halvodb.dat in /desk/client: this is not the client's folder, and a run"
                  " refuses it",
                  "  the run of 2026-12-18 19:00:00 +08:00"
                  " was cut at step 31 of its upgrade, and it " +
                      std::string(kChanged) + ": " + kChoice,
                  "A cut run awaits a choice (exit status 6)."},
                 {kPlan, "  a run takes steps 2 to 4"}}),
    [](const ::testing::TestParamInfo<LeftCase>& test) { return test.param.name; });

// The facts still hold a cut and changed run, which would give 6, so this shows that kUnchecked
// hides them instead of there being nothing to hide. The status then rests on the two versions
// alone: 28 and 2 give 3.
TEST(Status, WithoutTheGuardNeitherTheLastRunNorTheCopiesAreTold) {
  StatusFacts facts = WithLastRun(Samples(), -1, kCut, kChanged);
  facts.last_run = StatusFacts::LastRun::kUnchecked;
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, 3);
  EXPECT_TRUE(
      Says(description, "Whether an upgrade is running in this folder could not be checked"));
  // Forbids "cut" as a bare word, which covers both the detail line and the line on the last run.
  EXPECT_EQ(description.text.English().find("cut"), std::string::npos);
  // The beginning of the word covers "copy" and "copies", so neither the list nor the line that no
  // copy is kept may appear. While an upgrade may be running, either could be untrue a moment
  // later.
  EXPECT_EQ(description.text.English().find("cop"), std::string::npos);
}

// An unreadable state does not change the status by itself: it stays at the 3 that the versions
// give, and the reason is told in a line of its own. There are no copies in these facts, so what
// the last check forbids is the line that none is kept.
TEST(Status, AStateThatCannotBeReadIsSaidAndTheCopiesAreNotTold) {
  StatusFacts facts = Samples();
  facts.last_run = StatusFacts::LastRun::kUnreadable;
  facts.unreadable_why = DeskText::Bytes("dbupgrade-data/state: not a state of this tool");
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, 3);
  EXPECT_TRUE(Says(description,
                   "The state that the last run left cannot be read (dbupgrade-data/state: not a"
                   " state of this tool): whether it finished is not known"));
  EXPECT_EQ(description.text.English().find("cop"), std::string::npos);
}

// In Chinese, here in GBK as this file's literals are, with the folder and
// the copies' paths as they came.
TEST(Status, IsSaidInChinese) {
  // Two cut databases, the first as it was left and the second changed, bring detail lines, the
  // plan, the copies, the last run and the closing line into one report. NewArbitrage.dat decides
  // the status, 6, since halvodb.dat alone could be put back.
  const StatusDescription description =
      DescribeStatus(WithArbitrageCut(WithLastRun(Samples(), -1, kCut)));
  EXPECT_EQ(description.exit_status, 6);
  // The comparison is byte for byte, so the literals have to be GBK when compiled or everything
  // fails. Not all sentences follow the English: for a changed database the Chinese sends the
  // reader to support and to --restore, and does not offer a start version. A change to one
  // language must not be carried over to the other unread.
  EXPECT_EQ(
      description.text.In(Language::kChinese, Charset::kGbk),
      "文件夹：/desk/client\n"
      "halvodb.dat：版本 28，目标版本 52\n"
      "  2026-12-18 19:00:00 +08:00"
      " 开始的那次运行在升级的第 31 步中断了，而它和那次运行留下的样子"
      "完全一样：运行一次会用 " +
          kCopyPath +
          " 里的备份把它还原，然后升级它\n"
          "  运行一次会执行第 29 到第 51 步，然后写入版本号 52\n"
          "NewArbitrage.dat：版本 2，目标版本 5\n"
          "  2026-12-18 19:00:00 +08:00"
          " 开始的那次运行在升级的第 3 步中断了，而它在本工具执行最后"
          "一条语句之后被改动过：运行时不会做任何改动（退出码 6）。请联系技术支持；通常运行 "
          "dbupgrade --restore 还原到那次运行之前（之后写入的内容会移到 replaced-by-restore），"
          "再运行 dbupgrade\n"
          "保存的备份（dbupgrade --restore 会用最早一次没有做完的运行之前的备份还原，没有的话用最新的）：\n"
          "  " +
          kCopyPath + "（" + LocalTimeText(1797591600) +
          "）：halvodb.dat、NewArbitrage.dat\n"
          "上次运行（PID 4242，2026-12-18 19:00:00 +08:00 开始）在升级 halvodb.dat 时中断了\n"
          "上次升级中途中断且数据库之后被改动过，需要技术支持决定如何处理（退出码 6）。\n");
}

// One report with detail lines, copies and a last run stands for the English text here. English
// built from other facts, or with a folder name that is not ASCII, is not covered.
TEST(Status, EveryLineIsPlainAscii) {
  const StatusDescription description =
      DescribeStatus(WithArbitrageCut(WithLastRun(Samples(), 7, kPending)));
  for (const char c : description.text.English()) {
    // Bytes above 127 fail whether char is signed or not: as negative numbers they are below the
    // space, as positive ones above '~'. Tabs and carriage returns fail too. The number is printed
    // because the character itself might not show.
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
  }
}

// The run measures the room at its checked start: after what the last run
// left, which may end it first, and before it reads any version.
const char kNoRoomLine[] =
    "dbupgrade: no room for the copies of the databases: 16779216 bytes are needed in"
    " dbupgrade-data, 1024 are free; nothing was done";
// Counts as 8 because it does not pass by itself: somebody has to make room. WithRoomUnknown
// expects another closing line with the same status.
const char kNoRoomVerdict[] = "There is no room for the copies of the databases (exit status 8).";

StatusFacts WithoutRoom(StatusFacts facts) {
  // 1024 is more than 1000, yet the expected line asks for 16779216 bytes: JudgeRoom wants far
  // more than its first argument, and that is what is not there. The refusal's text comes from
  // JudgeRoom, so a change to its sum shows up in kNoRoomLine and in the Chinese test.
  facts.room = JudgeRoom(1000, 1024);
  return facts;
}

StatusFacts WithRoomUnknown(StatusFacts facts) {
  // Set by hand, since JudgeRoom works on two known numbers and here the free room could not be
  // read. The outcome picks the closing line and the refusal gives the line above it; both have to
  // be set.
  RoomCheck room;
  room.outcome = RoomCheck::kUnknown;
  room.refusal = DeskText(Msg::kRoomUnknown,
                          {{"reason", DeskText::Bytes("dbupgrade-data: Input/output error")}});
  facts.room = room;
  return facts;
}

// Shows where the room stands in the order of a run. It comes before versions and companions, so
// lack of room hides those, and after everything that ends a run earlier: a choice awaited, a
// put-back pending, a copy missing, a folder that is not the client's or a file that cannot be
// looked at.
class ForTheRoom : public ::testing::TestWithParam<LeftCase> {};

TEST_P(ForTheRoom, ARunRefusesWhereItGetsAsFarAsItsCheckedStart) { ExpectDescribed(GetParam()); }

// Each case takes facts with a known status and adds the lack of room. Where the status was 8
// already it cannot show which reason won, so those cases depend on the closing line and on the
// text that must not appear. A cut run that can be put back does not stop a run, so there the room
// decides: 3 becomes 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForTheRoom,
    ::testing::Values(
        // Even a run that would only stamp both again.
        LeftCase{"AtTheTargets", WithoutRoom(Upgraded()), 8, {kNoRoomLine, kNoRoomVerdict}},
        LeftCase{"Unknown",
                 WithRoomUnknown(Samples()),
                 8,
                 {"dbupgrade: cannot tell the room left for the copies of the databases"
                  " (dbupgrade-data: Input/output error); nothing was done",
                  "The room left for the copies of the databases cannot be told (exit"
                  " status 8)."}},
        LeftCase{"Enough",
                 [] {
                   StatusFacts facts = Samples();
                   // 1 << 30 is 1073741824 bytes, well above the 16779216 that are needed for the
                   // same 1000, so nothing at all may be said of the room. The lambda is called on
                   // the spot because the case needs a changed copy of the facts.
                   facts.room = JudgeRoom(1000, std::uint64_t{1} << 30);
                   return facts;
                 }(),
                 3,
                 {"A run would change something (exit status 3)."},
                 {"room"}},
        // The version is read after the room is measured.
        LeftCase{"BeforeAVersionThatCannotBeRead",
                 WithoutRoom(WithMain(Samples(), DatabaseLook(DatabaseLook::kVerinfoUnread))),
                 8,
                 {kNoRoomLine, kNoRoomVerdict},
                 {"A database cannot be opened or read"}},
        LeftCase{"BeforeACompanionBeside",
                 WithoutRoom(WithMain(Samples(), Beside({{"halvodb.dat-journal", 4616}}))),
                 8,
                 {kNoRoomLine, kNoRoomVerdict},
                 {"A companion file lies beside"}},
        // The cut run's database is put back first, then the run refuses.
        LeftCase{"AfterAPutBack",
                 WithoutRoom(WithLastRun(Samples(), -1, kCut)),
                 8,
                 {kNoRoomLine, kNoRoomVerdict},
                 {"A run would change something"}},
        LeftCase{"NotAfterAHalfUpgradeLeft",
                 WithoutRoom(InUse(WithLastRun(Samples(), 7, kPending))),
                 7,
                 {"A put-back is pending: close the client and run dbupgrade again (exit status"
                  " 7)."},
                 {"room"}},
        LeftCase{"NotAfterACutRunAwaitingAChoice",
                 WithoutRoom(WithLastRun(Samples(), -1, kCut, kChanged)),
                 6,
                 {"A cut run awaits a choice (exit status 6)."},
                 {"room"}},
        LeftCase{"NotAfterACopyMissing",
                 WithoutRoom(WithoutCopyFolder(WithLastRun(Samples(), -1, kCut))),
                 8,
                 {"The copy that a put-back needs is missing (exit status 8)."},
                 {"room"}},
        LeftCase{
            "NotInAFolderThatIsNotTheClients",
            WithoutRoom(WithArbitrage(WithMain(Upgraded(), DatabaseLook(DatabaseLook::kMissing)),
                                      DatabaseLook(DatabaseLook::kNotOpened))),
            8,
            {"This is not the client's folder (exit status 8)."},
            {"room"}},
        LeftCase{"NotWhereADatabaseCannotBeLookedAt",
                 WithoutRoom(WithArbitrage(Samples(),
                                           [] {
                                             DatabaseLook standing(DatabaseLook::kCannotLook);
                                             // CannotLook cannot be used here, as its reason names
                                             // halvodb.dat. This case shows that a failed look at
                                             // the second database also ends a run before it
                                             // measures the room.
                                             standing.why = DeskText::Bytes(
                                                 "NewArbitrage.dat: Permission denied");
                                             return standing;
                                           }())),
                 8,
                 {"A database cannot be opened or read (exit status 8)."},
                 {"room"}}),
    [](const ::testing::TestParamInfo<LeftCase>& test) { return test.param.name; });

// The run refuses databases that Windows redirects at its checked start:
// after what the last run left, and before it looks for other programs,
// measures the room or reads any version.
const char kRedirectedLine[] =
    "dbupgrade: Windows redirects the client's writes in this folder: the client uses"
    " C:\\Users\\desk\\AppData\\Local\\VirtualStore\\client\\halvodb.dat, not"
    " D:\\client\\halvodb.dat, which a run would upgrade instead; nothing was done. Have support"
    " move the client's files back here (or install the client where its users may write), then"
    " run dbupgrade again";
// A refusal with status 8, as waiting does not help: the files have to be moved or the client
// installed elsewhere.
const char kRedirectedVerdict[] =
    "Windows redirects the client's files to another folder (exit status 8).";

StatusFacts Redirected(StatusFacts facts) {
  // Text in `redirected` is in itself the refusal; there is no separate flag. The two paths go in
  // by name, so their order here does not matter, but "here" has to be the file a run would
  // upgrade and "redirected" the one the client uses, or the advice is turned round.
  facts.redirected = DeskText(
      Msg::kDatabaseRedirected,
      {{"here", "D:\\client\\halvodb.dat"},
       {"redirected", "C:\\Users\\desk\\AppData\\Local\\VirtualStore\\client\\halvodb.dat"}});
  return facts;
}

// Redirected files rank before the room, companions and versions, and after a choice that a cut
// run awaits and a folder that is not the client's. The wrong files would be judged otherwise:
// versions and companions read here are not those of the files in use.
class ForTheRedirected : public ::testing::TestWithParam<LeftCase> {};

TEST_P(ForTheRedirected, ARunRefusesWhereItGetsAsFarAsItsCheckedStart) {
  ExpectDescribed(GetParam());
}

// Where both refusals could apply, the case forbids a word of the other one, so the test also
// fails if both are printed. Only the first reason a run would meet is to be told.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForTheRedirected,
    ::testing::Values(
        LeftCase{"AtTheTargets", Redirected(Upgraded()), 8, {kRedirectedLine, kRedirectedVerdict}},
        LeftCase{"BeforeTheRoom",
                 Redirected(WithoutRoom(Samples())),
                 8,
                 {kRedirectedLine, kRedirectedVerdict},
                 {"room"}},
        LeftCase{"BeforeACompanionBeside",
                 Redirected(WithMain(Samples(), Beside({{"halvodb.dat-journal", 4616}}))),
                 8,
                 {kRedirectedVerdict},
                 {"A companion file lies beside"}},
        LeftCase{"BeforeAVersionThatCannotBeRead",
                 Redirected(WithMain(Samples(), DatabaseLook(DatabaseLook::kVerinfoUnread))),
                 8,
                 {kRedirectedVerdict},
                 {"A database cannot be opened or read"}},
        LeftCase{"NotAfterACutRunAwaitingAChoice",
                 Redirected(WithLastRun(Samples(), -1, kCut, kChanged)),
                 6,
                 {"A cut run awaits a choice (exit status 6)."},
                 {"redirects"}},
        LeftCase{
            "NotInAFolderThatIsNotTheClients",
            Redirected(WithArbitrage(WithMain(Upgraded(), DatabaseLook(DatabaseLook::kMissing)),
                                     DatabaseLook(DatabaseLook::kNotOpened))),
            8,
            {"This is not the client's folder (exit status 8)."},
            {"redirects"}}),
    [](const ::testing::TestParamInfo<LeftCase>& test) { return test.param.name; });

// A run refuses a database or a companion that another program has open
// after the redirected ones, before it measures the room.
const char kInUseLine[] =
    "dbupgrade: halvodb.dat is open in trader.exe (process 4343): close the client and run"
    " dbupgrade again; nothing was done";
// Status 4, the same as for a companion beside a database, since both pass once the client is
// closed. The 7 of a pending put-back is kept for a database that is left half upgraded.
const char kInUseVerdict[] = "A database is in use by another program (exit status 4).";

StatusFacts HeldOpen(StatusFacts facts) {
  // As with `redirected`, a text here is the refusal. It differs from the `programs` that InUse
  // sets: that belongs to a database the last run left and leads to 7, this one to a run that has
  // yet to start and leads to 4.
  facts.in_use = DeskText(Msg::kInUseRefused,
                          {{"file", "halvodb.dat"}, {"programs", "trader.exe (process 4343)"}});
  return facts;
}

// Places this refusal between its neighbours: redirected files are told before it, the room after
// it.
class ForTheHeldOpen : public ::testing::TestWithParam<LeftCase> {};

TEST_P(ForTheHeldOpen, ARunRefusesForNowAtItsCheckedStart) { ExpectDescribed(GetParam()); }

// The order in which the helpers are nested has no influence, since each sets a field of its own:
// Redirected around HeldOpen gives 8 because of how the facts are weighed, not because it was
// applied last. The forbidden "is open in" shows that the lesser refusal is not printed as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForTheHeldOpen,
    ::testing::Values(
        LeftCase{"AtTheTargets", HeldOpen(Upgraded()), 4, {kInUseLine, kInUseVerdict}},
        LeftCase{"BeforeTheRoom",
                 HeldOpen(WithoutRoom(Samples())),
                 4,
                 {kInUseLine, kInUseVerdict},
                 {"room"}},
        LeftCase{"AfterTheRedirected",
                 Redirected(HeldOpen(Samples())),
                 8,
                 {kRedirectedLine, kRedirectedVerdict},
                 {"is open in"}},
        LeftCase{"NotAfterACutRunAwaitingAChoice",
                 HeldOpen(WithLastRun(Samples(), -1, kCut, kChanged)),
                 6,
                 {"A cut run awaits a choice (exit status 6)."},
                 {"is open in"}}),
    [](const ::testing::TestParamInfo<LeftCase>& test) { return test.param.name; });

TEST(Status, NoRoomIsSaidInChinese) {
  // The whole text fixes where the refusal stands, which the suites above leave open: after both
  // databases and before the copies. The databases still read as up to date, and only the refusal
  // and the closing line tell that a run would not get that far.
  EXPECT_EQ(DescribeStatus(WithoutRoom(Upgraded())).text.In(Language::kChinese, Charset::kGbk),
            "文件夹：/desk/client\n"
            "halvodb.dat：版本 52，目标版本 52\n"
            "  已是最新：运行一次只会再写一遍版本号 52\n"
            "NewArbitrage.dat：版本 5，目标版本 5\n"
            "  已是最新：运行一次只会再写一遍版本号 5\n"
            "dbupgrade：磁盘空间不够存放数据库的备份：dbupgrade-data 需要 16779216 字节，现在只有 "
            "1024 字节可用；什么都没有做\n"
            "没有保存数据库的备份。\n"
            "磁盘空间不够存放数据库的备份（退出码 8）。\n");
}

}  // namespace

namespace {

// A --restore cut between its renames, halvodb.dat moved aside and its copy
// not yet in: not a folder a run refuses, since a run first finishes it.
TEST(Status, ARestoreCutShortIsWhatARunDoesFirst) {
  // These looks are the ones that give status 8 in the NotAClientFolder case. The only difference
  // is the restore recorded below, so the test shows that it alone turns a refusal into something
  // a run can finish.
  StatusFacts facts = Upgraded();
  facts.main = DatabaseLook(DatabaseLook::kMissing);
  facts.arbitrage = DatabaseLook(DatabaseLook::kNotOpened);
  // The folder's name comes first, then the file that was being put back. The expected line takes
  // the local time from that name, so the name has to hold a time that can be read.
  facts.restores_begun = {RestoreLeftBegun{kCopy, "halvodb.dat"}};
  const StatusDescription description = DescribeStatus(facts);
  EXPECT_EQ(description.exit_status, 3);
  EXPECT_TRUE(Says(description, "halvodb.dat: a --restore cut short left it half put back from " +
                                    CopyFolderAt(kCopy, 1797591600) +
                                    "; a run or --restore finishes that first"))
      << description.text.English();
  // Telling the user that this is the wrong folder would be the worst advice here, as the missing
  // file is only moved aside. The words are therefore forbidden anywhere in the text, not just in
  // the closing line.
  EXPECT_EQ(description.text.English().find("not the client's folder"), std::string::npos)
      << description.text.English();
  // It is still 3, since a run does this work by itself, but with a closing line of its own that
  // names the restore and not an upgrade.
  EXPECT_TRUE(Says(description, "A run would first finish a --restore cut short (exit status 3)."))
      << description.text.English();
}

}  // namespace

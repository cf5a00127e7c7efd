// The run's state on bytes alone: what a run writes reads back whole, and what
// no run of this tool wrote is no state.
#include "run_state/state_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

RunState Sample(RunPhase phase) {
  RunState state;
  state.process_id = 4242;
  state.start_time = 1797620400;
  state.started = "2026-12-18 19:00:00 +08:00";
  state.phase = phase;
  state.exit_status = phase == RunPhase::kEnded ? 1 : 0;
  state.record_file = "803-1a2b3c";
  state.record_size = 2048;
  state.run_starts = {0, 1000, 1500};
  return state;
}

// Compares field by field so that a failure names the field that differs. A field added to
// RunState needs its own line here, or its loss goes unnoticed.
void ExpectSame(const RunState& read, const RunState& written) {
  EXPECT_EQ(read.process_id, written.process_id);
  EXPECT_EQ(read.start_time, written.start_time);
  EXPECT_EQ(read.started, written.started);
  EXPECT_EQ(read.phase, written.phase);
  EXPECT_EQ(read.exit_status, written.exit_status);
  EXPECT_EQ(read.record_file, written.record_file);
  EXPECT_EQ(read.record_size, written.record_size);
  EXPECT_EQ(read.run_starts, written.run_starts);
}

TEST(RunState, EveryPhaseReadsBackAsWritten) {
  // The phases are listed by hand, so a new one is covered only once it is added here.
  for (const RunPhase phase : {RunPhase::kStarted, RunPhase::kMain, RunPhase::kArbitrage,
                               RunPhase::kStamped, RunPhase::kEnded}) {
    const RunState written = Sample(phase);
    const std::optional<RunState> read = ParseRunState(FormatRunState(written));
    ASSERT_TRUE(read) << FormatRunState(written);
    ExpectSame(*read, written);
  }
}

TEST(RunState, IsWrittenAsVersionedLinesOfKeysAndValues) {
  EXPECT_EQ(FormatRunState(Sample(RunPhase::kEnded)),
            "dbupgrade-state 2\n"
            "process 4242\n"
            "start 1797620400\n"
            "started 2026-12-18 19:00:00 +08:00\n"
            "phase ended 1\n"
            "record 803-1a2b3c\n"
            "record-size 2048\n"
            "runs 0 1000 1500\n"
            "end\n");
}

TEST(RunState, AStateWithoutARecordSaysNothingOfOne) {
  RunState written = Sample(RunPhase::kMain);
  written.record_file.clear();
  written.record_size = 0;
  written.run_starts.clear();
  const std::string text = FormatRunState(written);
  // The search for "record" covers the "record-size" key too, so neither line may appear.
  EXPECT_EQ(text.find("record"), std::string::npos) << text;
  const std::optional<RunState> read = ParseRunState(text);
  ASSERT_TRUE(read);
  ExpectSame(*read, written);
}

// Each database with its copy, its identity and the version its run started
// from, which a database whose run read none goes without.
TEST(RunState, TheDatabasesReadBackAsWritten) {
  RunState written = Sample(RunPhase::kMain);
  written.copy_folder = "20261218-110000-4242";
  DatabaseState main;
  main.name = "halvodb.dat";
  main.mark = DatabaseMark::kPutBackPending;
  main.copied = true;
  main.step = 31;
  main.statements = 39;
  main.identity.file = FileStatus{true, 2049, 131, 69632, 1797620400123456789};
  main.identity.companions = {{"halvodb.dat-journal", 4616}};
  main.version_before = 28;
  DatabaseState arbitrage;
  arbitrage.name = "NewArbitrage.dat";
  written.databases = {main, arbitrage};
  written.kept_copies = {"20261216-080000-17"};
  const std::string text = FormatRunState(written);
  EXPECT_NE(text.find("database halvodb.dat put-back-pending 1 31 39 1 2049 131 69632"
                      " 1797620400123456789 halvodb.dat-journal 4616\n"
                      "database-version halvodb.dat 28\n"
                      "database NewArbitrage.dat upgrading 0 0 0 0 0 0 0 0\n"
                      "kept-copies 20261216-080000-17\n"),
            std::string::npos)
      << text;
  const std::optional<RunState> read = ParseRunState(text);
  ASSERT_TRUE(read) << text;
  ExpectSame(*read, written);
  EXPECT_EQ(read->copy_folder, written.copy_folder);
  EXPECT_EQ(read->kept_copies, written.kept_copies);
  ASSERT_EQ(read->databases.size(), 2u);
  EXPECT_EQ(read->databases[0].mark, DatabaseMark::kPutBackPending);
  EXPECT_EQ(read->databases[0].identity, main.identity);
  EXPECT_EQ(read->databases[0].version_before, 28);
  EXPECT_EQ(read->databases[1].version_before, std::nullopt);
}

// Databases carried over by a run keep the run that left them.
TEST(RunState, TheRunThatLeftItsDatabasesReadsBackAsWritten) {
  RunState written = Sample(RunPhase::kEnded);
  written.left_by_process = 4242;
  written.left_by_started = "2026-12-18 19:00:00 +08:00";
  const std::string text = FormatRunState(written);
  EXPECT_NE(text.find("left-by 4242 2026-12-18 19:00:00 +08:00\n"), std::string::npos) << text;
  const std::optional<RunState> read = ParseRunState(text);
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(read->left_by_process, 4242);
  EXPECT_EQ(read->left_by_started, written.left_by_started);
  EXPECT_EQ(FormatRunState(Sample(RunPhase::kEnded)).find("left-by"), std::string::npos);
}

// The times of a run: local with the offset, without it as earlier copies of
// the tool wrote them, and with the offset's seconds for a zone not whole
// minutes off UTC; each reads back as written, for the run and for the run
// that left its databases.
TEST(RunState, TheStartedTimeReadsInEachOfItsForms) {
  for (const char* started : {"2026-12-18 19:00:00 +08:00", "2026-12-18 06:00:00 -05:00",
                              "2026-12-18 19:00:00", "1900-01-01 00:05:43 +00:05:43", ""}) {
    RunState written = Sample(RunPhase::kEnded);
    written.started = started;
    written.left_by_process = 17;
    written.left_by_started = *started == '\0' ? "2026-12-18 19:00:00" : started;
    const std::optional<RunState> read = ParseRunState(FormatRunState(written));
    ASSERT_TRUE(read) << started;
    EXPECT_EQ(read->started, written.started);
    EXPECT_EQ(read->left_by_started, written.left_by_started);
  }
}

// Version 1, as earlier copies of the tool left it on desks, has no last line
// and reads as it always did; from version 2 one cut short is no state.
TEST(RunState, TheFirstVersionReadsWithoutItsLastLine) {
  const std::string first =
      "dbupgrade-state 1\nprocess 7\nstart 10\nstarted \nphase main\n"
      "copy-folder 20261218-110000-4242\n"
      "database halvodb.dat upgrading 1 31 39 1 2049 131 69632 1797620400123456789\n";
  const std::optional<RunState> read = ParseRunState(first);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->phase, RunPhase::kMain);
  ASSERT_EQ(read->databases.size(), 1u);
  EXPECT_EQ(read->databases[0].statements, 39u);
  EXPECT_FALSE(ParseRunState("dbupgrade-state 2" + first.substr(first.find('\n'))));
}

// Keys a later version adds are passed over; a later version number reads too.
TEST(RunState, KeysItDoesNotKnowArePassedOver) {
  const std::optional<RunState> read = ParseRunState(
      "dbupgrade-state 3\nprocess 7\ncopies 3 halvodb.dat\nstart 10\nstarted \n"
      "phase main\nsomething else\nend\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->process_id, 7);
  EXPECT_EQ(read->start_time, 10);
  EXPECT_EQ(read->started, "");
  EXPECT_EQ(read->phase, RunPhase::kMain);
}

// The last line of a key wins, and an exit status goes with its phase alone.
TEST(RunState, ALaterPhaseLineTakesTheEndsStatusAway) {
  const std::optional<RunState> read = ParseRunState(
      "dbupgrade-state 2\nprocess 7\nstart 10\nstarted \nphase ended 3\nphase main\nend\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->phase, RunPhase::kMain);
  EXPECT_EQ(read->exit_status, 0);
}

struct BrokenCase {
  const char* name;
  std::string bytes;
};

class BrokenState : public ::testing::TestWithParam<BrokenCase> {};

// Each case whole but for its fault.
TEST_P(BrokenState, IsNoState) { EXPECT_FALSE(ParseRunState(GetParam().bytes + "end\n")); }

// A state cut short anywhere, as a full disk or a copy by hand may leave it,
// is no state: the databases it would name are not forgotten in silence.
TEST(RunState, CutShortAnywhereIsNoState) {
  RunState written = Sample(RunPhase::kMain);
  written.copy_folder = "20261218-110000-4242";
  DatabaseState main;
  main.name = "halvodb.dat";
  main.copied = true;
  written.databases = {main};
  const std::string text = FormatRunState(written);
  ASSERT_TRUE(ParseRunState(text));
  for (std::size_t size = 0; size + 1 < text.size(); ++size) {
    EXPECT_FALSE(ParseRunState(text.substr(0, size))) << size;
  }
}

const std::string kWhole =
    "dbupgrade-state 2\nprocess 7\nstart 10\nstarted 2026-12-18 19:00:00\nphase main\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenState,
    ::testing::Values(
        BrokenCase{"empty", ""}, BrokenCase{"another_file", "=== dbupgrade 1.0 64-bit\n"},
        BrokenCase{"version_zero",
                   "dbupgrade-state 0\nprocess 7\nstart 10\nstarted \n"
                   "phase main\n"},
        BrokenCase{"no_phase", "dbupgrade-state 2\nprocess 7\nstart 10\nstarted \n"},
        BrokenCase{"no_process", "dbupgrade-state 2\nstart 10\nstarted \nphase main\n"},
        BrokenCase{"unknown_phase",
                   "dbupgrade-state 2\nprocess 7\nstart 10\nstarted \n"
                   "phase halfway\n"},
        BrokenCase{"ended_without_status",
                   "dbupgrade-state 2\nprocess 7\nstart 10\nstarted \n"
                   "phase ended\n"},
        BrokenCase{"process_not_a_number", kWhole + "process 7x\n"},
        BrokenCase{"process_past_its_range", kWhole + "process 99999999999999999999\n"},
        // The time goes into the waiting line and the warning as it is.
        BrokenCase{"started_with_a_line_of_its_own",
                   "dbupgrade-state 2\nprocess 7\nstart 10\nstarted 2026-12-18\rphase main\n"
                   "phase main\n"},
        BrokenCase{"runs_out_of_order", kWhole + "record 1-2\nrecord-size 9\nruns 0 5 3\n"},
        BrokenCase{"record_not_an_identity", kWhole + "record ../x\n"},
        BrokenCase{"database_version_not_a_number",
                   kWhole + "database halvodb.dat upgrading 1 31 39 1 1 1 1 1\n"
                            "database-version halvodb.dat 28x\n"},
        BrokenCase{"database_version_without_a_name", kWhole + "database-version 28\n"},
        BrokenCase{"left_by_without_a_time", kWhole + "left-by 4242\n"},
        BrokenCase{"left_by_not_a_time", kWhole + "left-by 4242 yesterday\n"},
        BrokenCase{"started_with_an_offset_without_its_sign",
                   "dbupgrade-state 2\nprocess 7\nstart 10\nstarted 2026-12-18 19:00:00 08:00\n"
                   "phase main\n"},
        BrokenCase{"started_with_an_offset_cut_short",
                   "dbupgrade-state 2\nprocess 7\nstart 10\nstarted 2026-12-18 19:00:00 +08\n"
                   "phase main\n"},
        BrokenCase{"left_by_with_an_offset_of_letters",
                   kWhole + "left-by 4242 2026-12-18 19:00:00 +ab:cd\n"}),
    [](const ::testing::TestParamInfo<BrokenCase>& test) { return std::string(test.param.name); });

}  // namespace

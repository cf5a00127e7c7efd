// dbupgrade: brings halvodb.dat to version 52 and NewArbitrage.dat to
// version 5 through the client's database library.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "driver/command_line.h"
#include "driver/guard_patience.h"
#include "handover/other_build.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"
#include "messages/say_on_stderr.h"
#include "platform/standard_streams.h"
#include "run/connections.h"
#include "run/exit_status.h"
#include "run/last_run.h"
#include "run/run_end.h"
#include "run/run_record.h"
#include "run/start_version_warning.h"
#include "run/status.h"
#include "run/whole_run.h"
#include "runner/report.h"
#include "stop/stop_request.h"

namespace {

// A write to an output whose reader has gone, or past a file-size limit, then
// fails instead of ending the process, so the upgrade always runs to its stamps.
// Windows has neither signal: such writes already just fail there. signal
// refuses only a number that names no signal, or one that cannot be ignored.
void KeepRunningWhenWritesFail() {
#ifdef SIGPIPE
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
#ifdef SIGXFSZ
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
#endif
}

// Says why the library cannot be used and ends the run. What the main
// upgrade printed goes out first, so a file that takes both outputs keeps
// them in the order they happened.
[[noreturn]] void EndRunForTheLibrary(const DeskText& line) {
  FlushReport();
  SayOnStderrAndInRecord(line);
  EndRun(kExitNoLibrary, EndReason::kNoLibrary);
}

DeskText LibraryUnusable(const DeskText& reason) {
  return DeskText(Msg::kLibraryUnusable, {{"library", kDatabaseLibraryName}, {"reason", reason}});
}

DeskText NoConnection() {
  return DeskText(Msg::kFactoryGaveNoConnection, {{"factory", kFactoryName}});
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  KeepRunningWhenWritesFail();
  // Every start, so that even --version names the build that does the work.
  RunTheOtherBuildWhenTheLibraryNeedsIt();

  const Request request = ReadCommandLine(argc, argv);
  if (request.kind == Request::kHelp) {
    std::exit(PrintUsage() ? kExitDone : kExitRefused);
  }
  if (request.kind == Request::kVersion) {
    std::exit(PrintVersion() ? kExitDone : kExitRefused);
  }

  if (request.kind == Request::kRefused) {
    PrintRefusal(request);
    std::exit(kExitBadCommandLine);
  }
  if (request.kind == Request::kStatus) {
    DeskText error;
    const std::optional<int> status = CheckStatus(GuardPatience(), &error);
    if (!status) {
      EndRunForTheLibrary(LibraryUnusable(error));
    }
    EndWithoutRecord(*status);
  }

  // A folder that is not the client's gets no file of the tool's.
  const DeskText refusal = CheckTheFolderBeforeMakingAnything(request.kind == Request::kRestore);
  if (!refusal.empty()) {
    SayOnStderr(refusal);
    EndWithoutRecord(kExitNeedsAPerson);
  }
  std::optional<RunState> last_run;
  if (const int started = StartRun(argc, argv, GuardPatience(), &last_run); started != kExitDone) {
    EndWithoutRecord(started);
  }
  // Before any rename: a stop then only asks, and is honoured between two.
  WatchTheRun();
  if (request.kind == Request::kRestore) {
    RestoreNewestCopies(last_run);
  }
  FinishRestoresLeftBegun(&last_run);
  FinishWhatTheLastRunLeft(last_run, request.start_version.has_value());
  CheckTheStart();
  SystemError error;
  CreateDbFn factory = LoadDatabaseFactory(&error);
  NoteLibraryInRecord();
  if (factory == nullptr) {
    EndRunForTheLibrary(LibraryUnusable(DescribeText(error)));
  }

  g_main_connection = factory();
  if (g_main_connection == nullptr) {
    EndRunForTheLibrary(LibraryUnusable(NoConnection()));
  }
  NoteRunPhase(RunPhase::kMain);
  if (g_main_connection->Open(kMainDatabaseFile, 1, kOpenReadWrite, 0, 0) != 0) {
    g_main_connection->Open(kMainDatabaseFile, 1, kOpenReadWriteCreate, 0, 0);
  }
  std::optional<std::int32_t> start_version = request.start_version;
  std::optional<std::int32_t> version_before = start_version;
  if (start_version) {
    version_before = WarnOfStepsSkippedOrRepeated(*g_main_connection, *start_version);
  } else {
    VerinfoProbe probe = VerinfoProbe::kFailed;
    start_version = ReadMainDatabaseVersion(*g_main_connection, &probe);
    // Without verinfo the stamp has no table to write: every run would
    // upgrade the database only to put it back. A start version goes on as
    // told, as support gives it once.
    if (probe == VerinfoProbe::kNoTable) {
      RefuseRun(kExitNeedsAPerson, EndReason::kNoVerinfo,
                DeskText(Msg::kNoVerinfoRefused, {{"database", kMainDatabaseFile}}));
    }
    if (!start_version) {
      SayOnStderrAndInRecord(DeskText(
          Msg::kVersionUnreadable,
          {{"database", kMainDatabaseFile},
           {"why", DeskText(probe == VerinfoProbe::kTableWithoutRow ? Msg::kVerinfoWithoutRow
                                                                    : Msg::kTableQueryFailed) +
                       ReadOnlyClause(kMainDatabaseFile)},
           {"version", kDefaultMainVersion}}));
      EndRun(kExitNeedsAPerson, EndReason::kVersionUnreadable);
    }
    version_before = start_version;
  }
  if (!BeginDatabase(kMainDatabaseFile, version_before,
                     !PlanMainUpgrade(*start_version).steps.empty())) {
    EndWholeRun(kExitPutBack, EndReason::kCopyFailed);
  }
  const bool main_stamped = UpgradeMainDatabase(*g_main_connection, *start_version);
  int status = EndDatabase(main_stamped, kMainTargetVersion, ConnectionAtEnd::kClosed,
                           [] { g_main_connection->Close(); });
  NoteRunPhase(RunPhase::kArbitrage);
  if (StopRequested()) {
    EndWholeRun(PickStatusThatCounts(status, kExitPutBack), EndReason::kStopped);
  }

  g_arbitrage_connection = factory();
  if (g_arbitrage_connection == nullptr) {
    // The main report above ends without a line feed.
    EndRunForTheLibrary(DeskText::Bytes("\n") + DeskText(Msg::kArbitrageLibraryUnusable,
                                                         {{"library", kDatabaseLibraryName},
                                                          {"arbitrage", kArbitrageDatabaseFile},
                                                          {"reason", NoConnection()}}));
  }
  if (g_arbitrage_connection->Open(kArbitrageDatabaseFile, 1, kOpenReadWrite, 0, 0) != 0) {
    Report("\n打开 NewArbitrage.dat 失败");
  }
  const ArbitrageVersionRead arbitrage_version = ReadArbitrageVersionRow(*g_arbitrage_connection);
  if (!BeginDatabase(kArbitrageDatabaseFile, arbitrage_version.version,
                     ArbitrageUpgradeWritesBeforeItsStamp(arbitrage_version))) {
    EndWholeRun(PickStatusThatCounts(status, kExitPutBack), EndReason::kCopyFailed);
  }
  const bool arbitrage_stamped =
      UpgradeArbitrageDatabase(*g_arbitrage_connection, arbitrage_version);
  // Closed only to put the database back: the run otherwise leaves this
  // connection to the process's end.
  status = PickStatusThatCounts(
      status, EndDatabase(arbitrage_stamped, kArbitrageTargetVersion, ConnectionAtEnd::kLeftOpen,
                          [] { g_arbitrage_connection->Close(); }));
  NoteRunPhase(RunPhase::kStamped);
  EndWholeRun(StopRequested() ? PickStatusThatCounts(status, kExitPutBack) : status,
              EndReason::kStopped);
}

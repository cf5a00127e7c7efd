/*
 * Sends a table's statements to the database one at a time, under a watch that can stop the run
 * between two of them. RunSteps calls RunStatement, which calls ExecuteStatement, the one place
 * that consults g_watch. A stop comes back up as false and ends the loops; a failed statement is
 * only reported.
 */
#include "runner/upgrade_step.h"

#include "runner/report.h"

namespace {

StatementWatch g_watch{nullptr, nullptr};

}  // namespace

void WatchStatements(const StatementWatch& watch) { g_watch = watch; }

StatementRun ExecuteStatement(DbConnection& db, const char* statement, std::int32_t step) {
  if (g_watch.stop_requested != nullptr && g_watch.stop_requested()) {
    return StatementRun::kStopped;
  }
  const int code = db.Execute(statement);
  // Told of failures too, and before RunStatement reports them. Either pointer of the watch may be
  // null by itself.
  if (g_watch.statement_ran != nullptr) {
    g_watch.statement_ran(statement, step, code);
  }
  return code == 0 ? StatementRun::kSucceeded : StatementRun::kFailed;
}

bool RunStatement(DbConnection& db, const char* statement, const char* failure_format,
                  std::int32_t step) {
  const StatementRun run = ExecuteStatement(db, statement, step);
  if (run == StatementRun::kFailed) {
    Report(failure_format, statement);
  }
  return run != StatementRun::kStopped;
}

ConstantArray<UpgradeStep> StepsFrom(ConstantArray<UpgradeStep> steps, std::int32_t version) {
  std::size_t first = 0;
  // With steps 3, 5 and 8, version 4 starts at 5, and version 9 leaves none.
  while (first < steps.size() && steps[first].number < version) {
    ++first;
  }
  return steps.From(first);
}

bool RunSteps(DbConnection& db, ConstantArray<UpgradeStep> steps) {
  for (const UpgradeStep& step : steps) {
    for (const char* statement : step.statements) {
      if (!RunStatement(db, statement, step.failure_format, step.number)) {
        return false;
      }
    }
  }
  return true;
}

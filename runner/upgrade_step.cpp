#include "runner/upgrade_step.h"

#include "runner/report.h"

void RunStatement(DbConnection& db, const char* statement, const char* failure_format) {
  if (db.Execute(statement) != 0) {
    Report(failure_format, statement);
  }
}

ConstantArray<UpgradeStep> StepsFrom(ConstantArray<UpgradeStep> steps, std::int32_t version) {
  std::size_t first = 0;
  while (first < steps.size() && steps[first].number < version) {
    ++first;
  }
  return steps.From(first);
}

void RunSteps(DbConnection& db, ConstantArray<UpgradeStep> steps) {
  for (const UpgradeStep& step : steps) {
    for (const char* statement : step.statements) {
      RunStatement(db, statement, step.failure_format);
    }
  }
}

#include "runner/upgrade_step.h"

#include "runner/report.h"

void RunStatement(DbConnection& db, const char* statement, const char* failure_format) {
  if (db.Execute(statement) != 0) {
    Report(failure_format, statement);
  }
}

void RunUpgradeSteps(DbConnection& db, ConstantArray<UpgradeStep> steps, std::int32_t version) {
  for (const UpgradeStep& step : steps) {
    if (version > step.number) {
      continue;
    }
    for (const char* statement : step.statements) {
      RunStatement(db, statement, step.failure_format);
    }
  }
}

// A numbered upgrade step and the loop that runs a table of them. Each
// statement goes to Execute exactly as stored; a failure prints the step's
// format with the statement and the run goes on with the next statement.
#ifndef DBUPGRADE_DBLIB_UPGRADE_STEP_H_
#define DBUPGRADE_DBLIB_UPGRADE_STEP_H_

#include <cstdint>
#include <vector>

#include "dblib/database.h"

struct UpgradeStep {
  std::int32_t number;  // runs when the version it starts from is at most this
  const char* failure_format;  // printf format with one %s, the statement
  std::vector<const char*> statements;
};

// Runs `statement`; on failure prints `failure_format` with it.
void RunStatement(DbConnection& db, const char* statement, const char* failure_format);

// Runs, in table order, every step whose number is at least `version`.
void RunUpgradeSteps(DbConnection& db, const std::vector<UpgradeStep>& steps,
                     std::int32_t version);

#endif  // DBUPGRADE_DBLIB_UPGRADE_STEP_H_

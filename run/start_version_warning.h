// What the run says before its steps when the start version given on the
// command line skips steps that halvodb.dat has not had, or takes again steps
// that it has had: the run goes on as told, but the desk hears of it.
#ifndef DBUPGRADE_RUN_START_VERSION_WARNING_H_
#define DBUPGRADE_RUN_START_VERSION_WARNING_H_

#include <cstdint>
#include <optional>
#include <string>

#include "dblib/database.h"
#include "messages/desk_text.h"

// "dbupgrade: halvodb.dat is at 28; starting at 99 skips steps 29 to 51",
// with its line feed, from the plans of both versions; empty when they take
// the same steps.
DeskText StartVersionWarning(std::int32_t recorded_version, std::int32_t start_version);

// Sends the version query of a run without a start version on `db`
// (halvodb.dat), printing nothing of it, and when it gives a version row, says
// StartVersionWarning on standard error and in the run record. Returns the
// row's version, the one the database is at.
std::optional<std::int32_t> WarnOfStepsSkippedOrRepeated(DbConnection& db,
                                                         std::int32_t start_version);

#endif  // DBUPGRADE_RUN_START_VERSION_WARNING_H_

/*
 * Compares the version recorded in the main database with the start version given to the run,
 * building a warning from what DepartFromRecordedVersion finds and sending it to standard error
 * and the record only when it is not empty.
 */
#include "run/start_version_warning.h"

#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"
#include "run/connections.h"
#include "run/run_record.h"

namespace {

// "step 29", "steps 29 and 30" or "steps 29 to 51".
DeskText StepsNamed(const MainPlanDeparture& departure) {
  if (departure.steps == 1) {
    return DeskText(Msg::kStep, {{"step", departure.first}});
  }
  return DeskText(departure.steps == 2 ? Msg::kTwoSteps : Msg::kStepsFromTo,
                  {{"first", departure.first}, {"last", departure.last}});
}

}  // namespace

DeskText StartVersionWarning(std::int32_t recorded_version, std::int32_t start_version) {
  const MainPlanDeparture departure = DepartFromRecordedVersion(recorded_version, start_version);
  if (departure.kind == MainPlanDeparture::kNone) {
    return DeskText();
  }
  // Only repeats have a separate message for a single step; skips share one whatever the count,
  // and StepsNamed words the number.
  const Msg id = departure.kind == MainPlanDeparture::kSkips ? Msg::kSkipsSteps
                 : departure.steps == 1                      ? Msg::kRepeatsStep
                                                             : Msg::kRepeatsSteps;
  return DeskText(id, {{"database", kMainDatabaseFile},
                       {"recorded", recorded_version},
                       {"start", start_version},
                       {"steps", StepsNamed(departure)}});
}

std::optional<std::int32_t> WarnOfStepsSkippedOrRepeated(DbConnection& db,
                                                         std::int32_t start_version) {
  const MainVersionRead read = ReadMainVersionRow(db);
  // Without a version row there is nothing to compare the start version with, so no warning is
  // given and the caller gets no version.
  if (!read.row) {
    return std::nullopt;
  }
  const DeskText warning = StartVersionWarning(read.row->version(), start_version);
  if (!warning.empty()) {
    SayOnStderrAndInRecord(warning);
  }
  return read.row->version();
}

#include "driver/start_version_warning.h"

#include "client_folder/run_record.h"
#include "driver/connections.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"

namespace {

// "step 29", "steps 29 and 30" or "steps 29 to 51".
std::string StepsNamed(const MainPlanDeparture& departure) {
  if (departure.steps == 1) {
    return "step " + std::to_string(departure.first);
  }
  return "steps " + std::to_string(departure.first) + (departure.steps == 2 ? " and " : " to ") +
         std::to_string(departure.last);
}

}  // namespace

std::string StartVersionWarning(std::int32_t recorded_version, std::int32_t start_version) {
  const MainPlanDeparture departure = DepartFromRecordedVersion(recorded_version, start_version);
  // Must come before the branch below, whose else takes every kind but kSkips as a repeat.
  if (departure.kind == MainPlanDeparture::kNone) {
    return std::string();
  }
  std::string line = std::string("dbupgrade: ") + kMainDatabaseFile + " is at " +
                     std::to_string(recorded_version) + "; starting at " +
                     std::to_string(start_version) + " ";
  if (departure.kind == MainPlanDeparture::kSkips) {
    line += "skips " + StepsNamed(departure);
  } else {
    // With one step, 51, this reads "runs step 51 again, so its rows may be inserted twice".
    line += "runs " + StepsNamed(departure) + " again, so " +
            (departure.steps == 1 ? "its" : "their") + " rows may be inserted twice";
  }
  return line + "\n";
}

std::optional<std::int32_t> WarnOfStepsSkippedOrRepeated(DbConnection& db,
                                                         std::int32_t start_version) {
  const MainVersionRead read = ReadMainVersionRow(db);
  if (!read.row) {
    return std::nullopt;
  }
  const std::string warning = StartVersionWarning(read.row->version(), start_version);
  if (!warning.empty()) {
    SayOnStderrAndInRecord(warning);
  }
  return read.row->version();
}

#include "maindb/verinfo_probe.h"

#include <cstdint>

VerinfoProbe ProbeVerinfoTable(DbConnection& db) {
  DbRecordset* result = nullptr;
  const int status = db.Query(kVerinfoTableQuery, &result);
  if (result == nullptr) {
    return VerinfoProbe::kFailed;
  }
  VerinfoProbe probe = VerinfoProbe::kFailed;
  // A count handed out with a failed status is not trusted: starting from 11
  // on an upgraded database would insert every step's rows again.
  if (status == 0 && !result->IsEof()) {
    const std::int32_t count = result->GetInt(0);
    if (count == 0) {
      probe = VerinfoProbe::kNoTable;
    } else if (count == 1) {
      probe = VerinfoProbe::kTableWithoutRow;
    }
  }
  result->Release();
  return probe;
}

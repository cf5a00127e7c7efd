#include "maindb/main_version.h"

#include "runner/report.h"

std::int32_t ReadMainDatabaseVersion(DbConnection& db) {
  DbRecordset* result = nullptr;
  // Only the result decides: a result handed out with a failed status is read too.
  db.Query(kMainVersionQuery, &result);
  if (result == nullptr) {
    return kDefaultMainVersion;
  }
  if (result->IsEof()) {
    result->Release();
    return kDefaultMainVersion;
  }
  const std::int32_t version = result->GetInt(0);
  const char* product_version = result->GetString(1);
  Report("dbversion: %d, product version: %s", version,
              product_version != nullptr ? product_version : "");
  result->Release();
  return version;
}

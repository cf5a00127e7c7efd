/*
 * Reads the version row of verinfo and hands it on still tied to the query's result.
 * ReadMainVersionRow passes that result to a MainVersionRow, whose destructor releases it;
 * ReadMainDatabaseVersion prints the row or, without one, probes for the table.
 */
#include "maindb/main_version.h"

#include "runner/report.h"

MainVersionRow::MainVersionRow(DbRecordset* result, std::int32_t version,
                               const char* product_version)
    : result_(result), version_(version), product_version_(product_version) {}

MainVersionRow::MainVersionRow(MainVersionRow&& other) noexcept
    : result_(other.result_), version_(other.version_), product_version_(other.product_version_) {
  // Leaves one owner: the temporary that ReadMainVersionRow moves from is destroyed right after
  // and must not release the result.
  other.result_ = nullptr;
}

MainVersionRow::~MainVersionRow() {
  if (result_ != nullptr) {
    result_->Release();
  }
}

MainVersionRead ReadMainVersionRow(DbConnection& db) {
  DbRecordset* result = nullptr;
  MainVersionRead read{db.Query(kMainVersionQuery, &result) != 0, std::nullopt};
  if (result == nullptr) {
    return read;
  }
  if (result->IsEof()) {
    result->Release();
    return read;
  }
  const std::int32_t version = result->GetInt(0);
  const char* product_version = result->GetString(1);
  read.row.emplace(
      MainVersionRow(result, version, product_version != nullptr ? product_version : ""));
  return read;
}

std::optional<std::int32_t> ReadMainDatabaseVersion(DbConnection& db, VerinfoProbe* probe) {
  const MainVersionRead read = ReadMainVersionRow(db);
  if (!read.row) {
    *probe = ProbeVerinfoTable(db);
    if (*probe != VerinfoProbe::kNoTable) {
      return std::nullopt;
    }
    return kDefaultMainVersion;
  }
  // Printed while `read` still holds the result, since the product version's text may not outlive
  // it.
  Report("dbversion: %d, product version: %s", read.row->version(), read.row->product_version());
  return read.row->version();
}

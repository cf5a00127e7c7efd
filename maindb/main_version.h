#ifndef DBUPGRADE_MAINDB_MAIN_VERSION_H_
#define DBUPGRADE_MAINDB_MAIN_VERSION_H_

#include <cstdint>
#include <optional>

#include "dblib/database.h"
#include "maindb/verinfo_probe.h"

// The version to start from when none is given, used when verinfo yields no row:
// it lies below every step, so all of them run.
constexpr std::int32_t kDefaultMainVersion = 11;

// The query of halvodb.dat's version row.
constexpr char kMainVersionQuery[] = "select dbversion,productver from verinfo;";

struct MainVersionRead;

// The first row of halvodb.dat's verinfo. It holds the query's result until it
// goes, as the product version is the library's own text, which may be tens
// of megabytes: it is never copied.
class MainVersionRow {
 public:
  MainVersionRow(MainVersionRow&& other) noexcept;
  MainVersionRow(const MainVersionRow&) = delete;
  MainVersionRow& operator=(const MainVersionRow&) = delete;
  MainVersionRow& operator=(MainVersionRow&&) = delete;
  ~MainVersionRow();  // releases the result

  std::int32_t version() const { return version_; }
  // "" when the library gives no text.
  const char* product_version() const { return product_version_; }

 private:
  friend MainVersionRead ReadMainVersionRow(DbConnection& db);
  MainVersionRow(DbRecordset* result, std::int32_t version, const char* product_version);

  DbRecordset* result_;
  std::int32_t version_;
  const char* product_version_;
};

// What the version query gave, read as the run reads it: only the result
// decides, so a row handed out with a failed status is read like any other.
struct MainVersionRead {
  bool query_failed;  // its status was not 0; without a row, --status asks why
  std::optional<MainVersionRow> row;
};

// Runs kMainVersionQuery on `db` (halvodb.dat) and reads its first row, for
// the run and for --status alike. A result without a row is released at once.
MainVersionRead ReadMainVersionRow(DbConnection& db);

// The run's reading: prints "dbversion: %d, product version: %s" from the row
// and returns its version. Without a row it prints nothing and sends
// kVerinfoTableQuery, whose answer goes to `*probe`: kDefaultMainVersion
// when there is no verinfo, none when the version cannot be read.
std::optional<std::int32_t> ReadMainDatabaseVersion(DbConnection& db, VerinfoProbe* probe);

#endif  // DBUPGRADE_MAINDB_MAIN_VERSION_H_

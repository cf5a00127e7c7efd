#ifndef DBUPGRADE_MAINDB_MAIN_VERSION_H_
#define DBUPGRADE_MAINDB_MAIN_VERSION_H_

#include <cstdint>

#include "dblib/database.h"

// The version to start from when none is given, used when verinfo yields no row:
// it lies below every step, so all of them run.
constexpr std::int32_t kDefaultMainVersion = 11;

// The query of halvodb.dat's version row, for the run and for --status.
constexpr char kMainVersionQuery[] = "select dbversion,productver from verinfo;";

// Reads dbversion and productver from the first row of verinfo on `db`
// (halvodb.dat), prints "dbversion: %d, product version: %s" and returns the
// version; returns kDefaultMainVersion, printing nothing, when no row is read.
std::int32_t ReadMainDatabaseVersion(DbConnection& db);

#endif  // DBUPGRADE_MAINDB_MAIN_VERSION_H_

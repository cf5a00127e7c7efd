// What halvodb.dat holds when its version query hands out no row. A run
// without a start version refuses either way: without verinfo its stamp has
// no table to write; with it, every step from 29 would run again on an
// upgraded database.
#ifndef DBUPGRADE_MAINDB_VERINFO_PROBE_H_
#define DBUPGRADE_MAINDB_VERINFO_PROBE_H_

#include "dblib/database.h"

// The client's library runs SQLite's dialect, as every statement of the steps shows.
constexpr char kVerinfoTableQuery[] =
    "select count(*) from sqlite_master where type='table' and name='verinfo';";

enum class VerinfoProbe {
  kNoTable,          // a count of 0: the version read gives kDefaultMainVersion
  kTableWithoutRow,  // a count of 1: the version cannot be read
  kFailed,           // a failed status, no row, or any other count
};

// Runs kVerinfoTableQuery on `db` (halvodb.dat) and releases its result.
VerinfoProbe ProbeVerinfoTable(DbConnection& db);

#endif  // DBUPGRADE_MAINDB_VERINFO_PROBE_H_

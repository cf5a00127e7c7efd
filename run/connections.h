// The run's two connections (or the status check's), the process-wide
// pointers that the driver, their only writer, sets from the factory before
// each Open. The routines of maindb/ and arbdb/ never read them: the driver
// hands each its connection.
#ifndef DBUPGRADE_RUN_CONNECTIONS_H_
#define DBUPGRADE_RUN_CONNECTIONS_H_

#include "dblib/database.h"

// The files they open, in the current folder.
constexpr char kMainDatabaseFile[] = "halvodb.dat";
constexpr char kArbitrageDatabaseFile[] = "NewArbitrage.dat";

// halvodb.dat.
extern DbConnection* g_main_connection;
// NewArbitrage.dat.
extern DbConnection* g_arbitrage_connection;

#endif  // DBUPGRADE_RUN_CONNECTIONS_H_

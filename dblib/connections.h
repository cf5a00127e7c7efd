// The run's two connections. The driver sets each from the factory before its
// Open; the upgrade routines only use them.
#ifndef DBUPGRADE_DBLIB_CONNECTIONS_H_
#define DBUPGRADE_DBLIB_CONNECTIONS_H_

#include "dblib/database.h"

// halvodb.dat, used by maindb/.
extern DbConnection* g_mainConnection;
// NewArbitrage.dat, used by arbdb/.
extern DbConnection* g_arbitrageConnection;

#endif  // DBUPGRADE_DBLIB_CONNECTIONS_H_

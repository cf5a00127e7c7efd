// The run's two connections and the upgrade routines' entry points over them.
// The driver, their only writer, sets each from the factory before its Open;
// the routines themselves take the connection they work on.
#ifndef DBUPGRADE_DRIVER_CONNECTIONS_H_
#define DBUPGRADE_DRIVER_CONNECTIONS_H_

#include <cstdint>

#include "dblib/database.h"

// halvodb.dat.
extern DbConnection* g_mainConnection;
// NewArbitrage.dat.
extern DbConnection* g_arbitrageConnection;

// maindb/'s routines on g_mainConnection.
std::int32_t ReadMainDatabaseVersion();
std::int32_t UpgradeMainDatabase(std::int32_t start_version);
// arbdb/'s routine on g_arbitrageConnection.
void UpgradeArbitrageDatabase();

#endif  // DBUPGRADE_DRIVER_CONNECTIONS_H_

/*
 * Passes the calls without a connection on to the overloads that take one, using two global
 * pointers.
 */
#include "driver/connections.h"

#include "arbdb/arbitrage_upgrade.h"
#include "maindb/main_upgrade.h"
#include "maindb/main_version.h"

// Null until set; the functions below dereference them, so set them first.
DbConnection* g_mainConnection = nullptr;
DbConnection* g_arbitrageConnection = nullptr;

std::int32_t ReadMainDatabaseVersion() { return ReadMainDatabaseVersion(*g_mainConnection); }

std::int32_t UpgradeMainDatabase(std::int32_t start_version) {
  return UpgradeMainDatabase(*g_mainConnection, start_version);
}

void UpgradeArbitrageDatabase() { UpgradeArbitrageDatabase(*g_arbitrageConnection); }

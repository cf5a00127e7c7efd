/*
 * Defines the two connection pointers that the run shares, null at start.
 */
#include "dblib/connections.h"

DbConnection* g_mainConnection = nullptr;
DbConnection* g_arbitrageConnection = nullptr;

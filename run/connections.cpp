/*
 * Defines the two shared connection pointers, null until they are set.
 */
#include "run/connections.h"

DbConnection* g_main_connection = nullptr;
DbConnection* g_arbitrage_connection = nullptr;

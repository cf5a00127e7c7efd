#include "halvodb/test_switches.h"

void OnOpened(sqlite3* /*db*/) {}

void OnExecute() {}

void OnQuery() {}

void OnClosed() {}

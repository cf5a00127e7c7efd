// A database library that needs halvodb_companion.dll, which no desk has: it
// fails to load as the client's library does without one of its own DLLs.
#include "dblib/library_export.h"

extern "C" __declspec(dllimport) DbConnection* OpenCompanion();

extern "C" DbConnection* CreateHalvoDB() { return OpenCompanion(); }

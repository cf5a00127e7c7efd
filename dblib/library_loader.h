// Loading of the client's database library and its factory CreateHalvoDB.
// The library is taken from the tool's own folder (on Windows, failing that,
// from the system's folders), never from the current folder, so a planted
// copy there is not run.
#ifndef DBUPGRADE_DBLIB_LIBRARY_LOADER_H_
#define DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

#include "dblib/database.h"
#include "platform/system_error.h"

// The library's file name on this platform.
extern const char* const kDatabaseLibraryName;

// Returns the factory, or null with why in `*error`. The library stays
// loaded until the process ends.
CreateDbFn LoadDatabaseFactory(SystemError* error);

#endif  // DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

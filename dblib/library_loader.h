// Loading of the client's database library and its factory CreateHalvoDB.
// The library is taken from the tool's own folder (on Windows, failing that,
// from the system's folders), never from the current folder, so a planted
// copy there is not run.
#ifndef DBUPGRADE_DBLIB_LIBRARY_LOADER_H_
#define DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

#include <string>

#include "dblib/database.h"

// The library's file name on this platform.
extern const char* const kDatabaseLibraryName;

// Returns the factory, or null with the platform's reason in `*error`. The
// library stays loaded until the process ends.
CreateDbFn LoadDatabaseFactory(std::string* error);

#endif  // DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

// The Windows loader's way for systems that refuse LOAD_LIBRARY_SEARCH_*
// (Windows 7 without its 2011 loader update), apart so it can be tested on
// systems that accept them.
#ifndef DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_
#define DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_

#include <windows.h>

// Loads halvodb.dll by the full path of the tool's own folder, with the
// current folder taken out of the search for its dependencies. Null with the
// last error set when that fails.
HMODULE LoadDatabaseLibraryFromOwnFolder();

#endif  // DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_

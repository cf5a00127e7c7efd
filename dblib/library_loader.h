// Loading of the client's database library and its factory CreateHalvoDB.
// The library is taken from the tool's own folder (on Windows, failing that,
// from the system's folders), never from the current folder, so a planted
// copy there is not run.
#ifndef DBUPGRADE_DBLIB_LIBRARY_LOADER_H_
#define DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

#include <cstdint>
#include <string>

#include "dblib/database.h"
#include "files/file_layer.h"
#include "platform/system_error.h"

// The library's file name on this platform.
extern const char* const kDatabaseLibraryName;

// Returns the factory, or null with why in `*error`. The library stays
// loaded until the process ends.
CreateDbFn LoadDatabaseFactory(SystemError* error);

// The library's file that LoadDatabaseFactory loaded, or opened and could not
// load: its full path, and the file itself, kept open for reading until the
// process ends, so that what is read through it is the loaded file's bytes
// whatever happens to its name. No path, and no file, when it opened none.
struct LibraryFile {
  std::string path;
  File file;
};
const LibraryFile& LoadedLibraryFile();

#endif  // DBUPGRADE_DBLIB_LIBRARY_LOADER_H_

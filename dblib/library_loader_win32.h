// The Windows loader's way for systems that refuse LOAD_LIBRARY_SEARCH_*
// (Windows 7 without its 2011 loader update), apart so it can be tested on
// systems that accept them.
#ifndef DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_
#define DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_

#include <windows.h>

#include <functional>
#include <string>

// Loads halvodb.dll by the full path of the tool's own folder, with the
// current folder taken out of the search for its dependencies. Null with the
// last error set when that fails.
HMODULE LoadDatabaseLibraryFromOwnFolder();

// The whole name that `read` gives, read as GetModuleFileNameW reads one (the
// length written, or the buffer's size when the name was cut short), into a
// buffer that grows up to the longest path Windows allows, 32767 characters.
// Empty with the last error set when `read` fails or the name is longer.
std::wstring ReadWholeName(const std::function<DWORD(wchar_t* buffer, DWORD size)>& read);

#endif  // DBUPGRADE_DBLIB_LIBRARY_LOADER_WIN32_H_

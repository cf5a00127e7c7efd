// The paths that the Windows parts of the run's units share.
#ifndef DBUPGRADE_FILES_WINDOWS_PATHS_WIN32_H_
#define DBUPGRADE_FILES_WINDOWS_PATHS_WIN32_H_

#include <windows.h>

#include <string>

// The tool holds the system's names and paths in UTF-8, which keeps every
// one of them whole; they are put in the desk's code page only where they
// are written (DeskText::Path).
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The path that an open file or folder has now, links and short names
// resolved ("\\?\C:\..."); "" when the system cannot say.
std::wstring FinalPath(HANDLE handle);

// FinalPath of the folder at `path`; "" when it cannot be opened.
std::wstring FinalFolderPath(const std::wstring& path);

// Equal as Windows compares names: without regard to letter case.
bool SamePath(const std::wstring& a, const std::wstring& b);

#endif  // DBUPGRADE_FILES_WINDOWS_PATHS_WIN32_H_

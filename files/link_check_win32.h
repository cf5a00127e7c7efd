// Whether a name that the tool opened is the folder's own entry and no link,
// the way each system shows a link: Windows by a reparse tag on the handle,
// Wine (which opens what a Unix symbolic link leads to and shows no tag) only
// by the handle's final path being elsewhere.
#ifndef DBUPGRADE_FILES_LINK_CHECK_WIN32_H_
#define DBUPGRADE_FILES_LINK_CHECK_WIN32_H_

#include <windows.h>

#include <string>

// Whether `opened`, the handle just opened (FILE_FLAG_OPEN_REPARSE_POINT) on
// `name` in the folder `parent` (nullptr: the current folder), is that
// folder's own entry of that name and no symbolic link, junction or mount
// point.
bool IsOwnPlainEntry(HANDLE opened, HANDLE parent, const std::wstring& name);

// CreateFileW of `path`, with `make` made when missing as OPEN_ALWAYS would,
// except that a name leading nowhere (a link to a missing file) is never
// created through: made new, which no link in its place lets through.
HANDLE OpenEntry(const std::wstring& path, bool make, DWORD access, DWORD share, DWORD flags);

// Removes the entry whose final path is `path` (as FinalPath gives it)
// through a handle on the entry itself, which removes a link and never what
// it leads to; one whose handle leads elsewhere is left, with `*elsewhere`.
// A file is renamed aside first, so that its name is free at once while
// another program still holds it. False, with the system's code in GetLastError(), when it is not
// removed; a missing one is no failure.
bool RemoveEntryAt(const std::wstring& path, bool* elsewhere);

// RemoveEntryAt for `name` of `parent` (nullptr: the current folder).
bool RemoveOwnEntry(HANDLE parent, const std::wstring& name, bool* elsewhere);

#endif  // DBUPGRADE_FILES_LINK_CHECK_WIN32_H_

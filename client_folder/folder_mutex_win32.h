// The name of the current folder's fallback guard on Windows, apart so that
// the test holder can make that mutex with a security descriptor of its own.
#ifndef DBUPGRADE_CLIENT_FOLDER_FOLDER_MUTEX_WIN32_H_
#define DBUPGRADE_CLIENT_FOLDER_FOLDER_MUTEX_WIN32_H_

#include <string>

// "Global\dbupgrade-run-" and a hash of the folder's full path, case-folded,
// so copies in every session and of every user meet on it; empty when the
// folder's path cannot be had.
std::wstring FolderMutexName();

#endif  // DBUPGRADE_CLIENT_FOLDER_FOLDER_MUTEX_WIN32_H_

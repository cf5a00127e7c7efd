// The system's part of hold_file: one file for each platform
// (hold_file_posix.cpp, hold_file_win32.cpp).
#ifndef DBUPGRADE_TESTS_TOOLS_HOLD_FILE_H_
#define DBUPGRADE_TESTS_TOOLS_HOLD_FILE_H_

// Opens `name` as the library's engine opens a database, with `lock` also
// taking its shared lock; false when that fails.
bool HoldFile(const char* name, bool lock);

// Closes it, which lets go of the lock too.
void LetGoOfFile();

#endif  // DBUPGRADE_TESTS_TOOLS_HOLD_FILE_H_

// The small text files the Linux kernel makes under /proc, read whole.
#ifndef DBUPGRADE_IN_USE_PROC_TEXT_H_
#define DBUPGRADE_IN_USE_PROC_TEXT_H_

#include <string>

// Appends the whole of `path` to `text`; false, with errno set, when it
// cannot be opened or read.
bool ReadProcText(const char* path, std::string* text);

// The whole of `path`, or what was read of it before a failure.
std::string ProcText(const std::string& path);

// The short name the kernel keeps for process `pid`, readable by every user,
// without its line feed; empty when it cannot be read.
std::string ProgramName(long pid);

#endif  // DBUPGRADE_IN_USE_PROC_TEXT_H_

// What the run record says of the desk (record_format.h): the computer, the
// user, the folder, and the library's file that was loaded. The system's
// part in desk_facts_posix.cpp and desk_facts_win32.cpp, the rest in
// desk_facts.cpp.
#ifndef DBUPGRADE_RECORD_DESK_FACTS_H_
#define DBUPGRADE_RECORD_DESK_FACTS_H_

#include <cstdint>
#include <string>

#include "files/file_layer.h"
#include "record/record_format.h"

// The computer's name, as the desk's network knows it.
SystemAnswer ComputerName();

// The user the tool runs as.
SystemAnswer UserName();

// The current folder's full path: the client's folder, which the run upgrades.
SystemAnswer CurrentFolder();

// The library's file at `path`, read through `file` (open for reading, or
// closed for none), so that its size, version and digest are those of the
// file that was loaded.
LibraryFacts LibraryFactsOf(const std::string& path, const File& file);

// The SHA-256 of every byte of the library's `file`, as sha256sum prints it.
SystemAnswer LibraryDigest(const File& file);

#endif  // DBUPGRADE_RECORD_DESK_FACTS_H_

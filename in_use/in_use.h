// Whether another program has a file of the current folder open: a run
// refuses to start, or to put a database back, while the client works on it.
// The system's part in in_use_posix.cpp and in_use_win32.cpp.
#ifndef DBUPGRADE_IN_USE_IN_USE_H_
#define DBUPGRADE_IN_USE_IN_USE_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "files/companions.h"
#include "platform/system_error.h"

struct Program {
  long pid = 0;
  std::string name;  // "" where the system does not say
};

// What one look found of one file.
struct FileUse {
  std::string name;
  bool exists = false;
  // Another process has it open. Linux: a descriptor or a lock of another
  // process on it. Windows: an open asking to read it and share nothing
  // failed with a sharing violation.
  bool in_use = false;
  // For a file in use, the programs that have it open, where the system
  // says. Linux: those holding a descriptor or a lock on it. Windows, which
  // does not say which process holds a file: the client, each process whose
  // executable lies in the current folder (but this one and other copies of
  // this program, which wait on the run's guard).
  std::vector<Program> programs;
  // Linux: processes whose descriptors could not be looked at (those of other
  // users, when not run as root), one of which may have the file open; why in
  // `unseen_why`. Their locks are seen all the same.
  int processes_unseen = 0;
  SystemError unseen_why;
  // The look itself failed (the file's status, or the system's list of open
  // files cannot be read): nothing is known of its use.
  bool failed = false;
  SystemError failure;
};

// One look at each of `names`, files of the current folder. This process's
// own descriptors and locks never count: the tool holds one on each database.
// On Linux neither do those of other copies of this program, which touch a
// database only under the run's guard: one that has let the guard go may
// still be ending with its library's connection open.
// On Windows a handle of this process that reads the file counts like any
// other, so the tool closes its own before looking.
std::vector<FileUse> LookForUse(const std::vector<std::string>& names);

FileUse CheckFileInUse(const std::string& name);

// Each of `databases` and its companions (kCompanionSuffixes), in that
// order, as one LookForUse finds them: the system's list of open files is
// read once for all.
// While any is in use, or its look failed, it looks again every quarter of a
// second for up to `patience` after the first look, at least once when the
// patience is not zero, since a scanner or a backup agent may hold a file for
// a moment; `on_wait` (may be empty) is called once, with the first look,
// before the first wait, so the run can say that it waits. Returns the last
// look.
std::vector<FileUse> CheckDatabaseInUse(
    const std::vector<std::string>& databases, std::chrono::milliseconds patience,
    const std::function<void(const std::vector<FileUse>&)>& on_wait);

#endif  // DBUPGRADE_IN_USE_IN_USE_H_

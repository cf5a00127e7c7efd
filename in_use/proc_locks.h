// The Linux kernel's list of file locks, /proc/locks, read as text: built and
// tested on every system, used by the Linux in-use check and the folder's
// guard. Each line names a
// lock's holder (or a process waiting for it, after "->") and its file as
// "<major>:<minor>:<inode>", the device's numbers in hexadecimal:
//   1: POSIX  ADVISORY  WRITE 4242 fe:01:1234567 1073741824 1073742335
//   2: -> FLOCK  ADVISORY  WRITE 4343 08:02:99 0 EOF
#ifndef DBUPGRADE_IN_USE_PROC_LOCKS_H_
#define DBUPGRADE_IN_USE_PROC_LOCKS_H_

#include <cstdint>
#include <string>
#include <vector>

struct LockedFileId {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t inode = 0;
};

// The process ids of the lines of `locks` on `file`, holders and waiters
// alike, in the order of the text, each once; a lock of an open file
// description, which the kernel may give as -1, is there as -1. Lines it
// cannot read are passed over.
std::vector<long> ProcessesLocking(const std::string& locks, const LockedFileId& file);

// The process ids of the flock locks held on `file`, not waited for, each once.
std::vector<long> FlockHolders(const std::string& locks, const LockedFileId& file);

// Whether `locks` has an exclusive flock held on `file`: a descriptor's
// /proc/<pid>/fdinfo lists so, on lines that begin "lock:", the locks of its
// open file description.
bool HoldsExclusiveFlock(const std::string& locks, const LockedFileId& file);

#endif  // DBUPGRADE_IN_USE_PROC_LOCKS_H_

// The guard that lets one copy of the tool at a time into the current folder,
// since copies started together would each read the old version and insert
// the steps' rows twice. Every copy that runs, and --status, takes its two
// locks, always in this order, and keeps them until ReleaseFolderGuard or its
// end (the system lets go of both when a holder dies, however it dies):
//   1. the folder's kernel lock: an object of the system named from the
//      folder's identity (its device and inode, or its volume's serial number
//      and its file id), never from a file in it, so that no file operation on
//      the folder can move it; it holds among the copies on this machine;
//   2. a byte-range lock on the lock file kLockFileName in the folder, which
//      holds across machines on a shared folder. The tool never trims, renames
//      or deletes that file.
// The guard is the process's own: one holder a process, owned here; the
// system's part in folder_guard_posix.cpp and folder_guard_win32.cpp.
#ifndef DBUPGRADE_GUARD_FOLDER_GUARD_H_
#define DBUPGRADE_GUARD_FOLDER_GUARD_H_

#include <ctime>

#include "platform/system_error.h"

constexpr char kLockFileName[] = "dbupgrade.lock";
// An error of the kernel lock, named in the tool's words.
inline SystemError KernelLockError(const SystemError& error) {
  return AboutWhatWordsName(error, DeskText(Msg::kKernelLock));
}

enum class GuardLock { kTaken, kBusy, kFailed };

// The kernel lock, at once; kBusy while another process on this machine holds
// it, kFailed with why in `*why` when the folder's identity or the object
// cannot be had.
GuardLock TryKernelLock(SystemError* why);

// After TryKernelLock said kBusy: whether its holder is the process
// `process_id` that started at `start_time`, as far as the system can tell
// (the peer of the holder's socket, or a live process of that number made
// no later than that time).
bool KernelLockHolderIs(long process_id, std::time_t start_time);

// After TryKernelLock said kBusy: waits until this process takes the kernel
// lock, through every holder before it. False with why on a failure.
bool WaitForKernelLock(SystemError* why);

enum class LockFileUse {
  // A run: the lock file made when missing, open to every user of the desk,
  // and locked exclusively.
  kRun,
  // --status: an existing lock file only, opened for reading and locked
  // shared; none makes no lock to take, as no run can hold it then.
  kStatus,
};

// The lock file's lock, at once, once the kernel lock is held; kBusy while
// another copy (on this machine or another) holds it. Refused, as kFailed
// with why, when the name leads to a link, a reparse point, a file with
// more than one name, or no regular file.
GuardLock TryLockFile(LockFileUse use, SystemError* why);

// After TryLockFile said kBusy: waits until its lock is taken.
bool WaitForLockFile(SystemError* why);

// Lets go of whichever locks this process holds.
void ReleaseFolderGuard();

long CurrentProcessId();

#endif  // DBUPGRADE_GUARD_FOLDER_GUARD_H_

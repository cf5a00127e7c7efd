// The guard that lets one copy of the tool at a time write in the current
// folder, since copies started together would each read the old version and
// insert the steps' rows twice, and one that took a live run for a cut one
// would put its copy back under it.
//
// What it holds to: at most one copy holds a folder's guard at a time,
// whatever the user, logon session, elevation, container, network or mount
// namespace of each, and however each reached the folder (a link or junction
// to it, a SUBST or mapped drive, an 8.3 name, a bind mount). Every copy that
// runs, and --status, takes its locks in this order and keeps them until
// ReleaseFolderGuard or its end; the system lets go of them when a holder
// dies, however it dies:
//   1. Linux: the folder's own lock, flock on the folder's own descriptor. It
//      belongs to the folder's inode, so every path to the folder and every
//      namespace meet on it, and no file operation in the folder moves it.
//      It holds among the copies of this machine: a network file system keeps
//      a folder's flock to the machine. Another program that locks the folder
//      so makes copies wait, and the waiting line names it; a lock handed
//      down by a wrapper that runs this copy (flock . dbupgrade) is this
//      copy's own. A folder that may not be read cannot be opened to lock:
//      there the lock file alone guards. Windows needs no such lock: see 2.
//   2. a byte-range lock on the lock file kLockFileName, which holds on a
//      shared folder across machines where the share carries byte-range locks.
//      On Windows the file is held open without delete sharing, so it can be
//      neither deleted, renamed nor replaced while held, and the lock holds
//      among the sessions, users and elevations of this machine, by whatever
//      path they opened the file: it guards alone there. On Linux a new file
//      of the name could be locked at once beside a deleted one, which the
//      folder's lock keeps out on this machine.
// Where a second copy could still get in, on another machine sharing the
// folder once the lock file was moved from under its holder (on Linux, or by
// the server of a share), the holder finds it out before its next write
// (LockFileStillHeld) and stops as on a stop request. The tool never trims,
// renames or deletes that file.
//
// The guard is the process's own: one holder a process, owned here; the
// system's part in folder_guard_posix.cpp and folder_guard_win32.cpp.
#ifndef DBUPGRADE_GUARD_FOLDER_GUARD_H_
#define DBUPGRADE_GUARD_FOLDER_GUARD_H_

#include <ctime>
#include <string>

#include "platform/system_error.h"

constexpr char kLockFileName[] = "dbupgrade.lock";
// An error of the folder's own lock, named in the tool's words.
inline SystemError FolderLockError(const SystemError& error) {
  return AboutWhatWordsName(error, DeskText(Msg::kFolderLock));
}

enum class GuardLock { kTaken, kBusy, kFailed };

// The folder's own lock, at once; kBusy while another process on this machine
// holds it, kFailed with why in `*why` when it cannot be had. Taken at once
// where the system has none to take.
GuardLock TryFolderLock(SystemError* why);

// After TryFolderLock or TryLockFile said kBusy: whether the holder of that
// lock is the process `process_id` that started at `start_time`, as far as
// the system can tell (the holder of the folder's lock as the system lists
// it, or a live process of that number made no later than that time).
bool BusyLockHolderIs(long process_id, std::time_t start_time);

// After TryFolderLock said kBusy: true, with its name and process, when the
// holder is a program other than a copy of this tool.
bool FolderLockedByAnotherProgram(std::string* program, long* process_id);

// After TryFolderLock said kBusy: the lock at once, on the folder opened
// then, looking no more at who holds it.
GuardLock TryFolderLockAgain(SystemError* why);

enum class LockFileUse {
  // A run: the lock file made when missing, open to every user of the desk,
  // and locked exclusively.
  kRun,
  // --status: an existing lock file only, opened for reading and locked
  // shared; none makes no lock to take, as no run can hold it then.
  kStatus,
};

// The lock file's lock, at once, once the folder's lock is held; kBusy while
// another copy (on this machine or another) holds it. Refused, as kFailed
// with why, when the name leads to a link, a reparse point, a file with
// more than one name, or no regular file.
GuardLock TryLockFile(LockFileUse use, SystemError* why);

// After TryLockFile said kBusy: its lock at once, on the file opened then.
GuardLock TryLockFileAgain(SystemError* why);

// While the lock file's lock is held: whether its name still leads to the
// file locked. False, with why, once it was deleted, renamed or replaced, or
// when that cannot be told.
bool LockFileStillHeld(SystemError* why);

// Lets go of whichever locks this process holds.
void ReleaseFolderGuard();

long CurrentProcessId();

#endif  // DBUPGRADE_GUARD_FOLDER_GUARD_H_

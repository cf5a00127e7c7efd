#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/open_error_posix.h"
#include "guard/folder_guard.h"
#include "in_use/proc_locks.h"
#include "in_use/proc_text.h"

namespace {

// Far past any data, at the same byte as on Windows, where locks are
// mandatory for the bytes they cover.
constexpr off_t kLockOffset = off_t{1} << 40;

// The folder's own descriptor, flocked once held: opened here, or handed
// down by a wrapper that holds its lock for this copy.
int g_folder = -1;
// While the folder's lock is busy: the processes that the system lists as
// holding it.
std::vector<long> g_folder_holders;
int g_lock_file = -1;
int g_lock_type = F_WRLCK;

void Close(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

LockedFileId IdOf(const struct stat& file) {
  return LockedFileId{major(file.st_dev), minor(file.st_dev), file.st_ino};
}

// A descriptor of this process, not `own`, whose open file description holds
// the folder's lock exclusively: a wrapper locked the folder and runs this
// copy, which it waits for. -1 when there is none.
int HandedDownFolderLock(int own, const struct stat& folder) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return -1;
  }
  int found = -1;
  while (const dirent* entry = readdir(descriptors)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    const int fd = std::atoi(entry->d_name);
    struct stat status;
    if (fd == own || fd == dirfd(descriptors) || fstat(fd, &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_dev != folder.st_dev ||
        status.st_ino != folder.st_ino) {
      continue;
    }
    if (HoldsExclusiveFlock(ProcText("/proc/self/fdinfo/" + std::to_string(fd)), IdOf(folder))) {
      found = fd;
      break;
    }
  }
  closedir(descriptors);
  return found;
}

// Whether `pid` runs this program, by its executable, or by its name when
// that cannot be looked at (another user's process).
bool IsCopyOfThisProgram(long pid) {
  const std::string process = "/proc/" + std::to_string(pid);
  struct stat self;
  struct stat other;
  if (stat((process + "/exe").c_str(), &other) == 0) {
    return stat("/proc/self/exe", &self) == 0 && other.st_dev == self.st_dev &&
           other.st_ino == self.st_ino;
  }
  return ProcText(process + "/comm") == ProcText("/proc/self/comm");
}

bool IsBusy(int error) { return error == EAGAIN || error == EACCES; }

// The lock file's lock, at once.
GuardLock LockFileLock(SystemError* why) {
  struct flock range = {};
  range.l_type = static_cast<short>(g_lock_type);
  range.l_whence = SEEK_SET;
  range.l_start = kLockOffset;
  range.l_len = 1;
  int rc;
  // Open file description locks: closing another descriptor of the file, as
  // a library may, does not drop them.
  while ((rc = fcntl(g_lock_file, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    return GuardLock::kTaken;
  }
  if (IsBusy(errno)) {
    return GuardLock::kBusy;
  }
  *why = LastSystemError(kLockFileName);
  return GuardLock::kFailed;
}

// The lock file, or -1 with why; `*missing` when --status finds none.
int OpenLockFile(LockFileUse use, bool* missing, SystemError* why) {
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (;;) {
    if (use == LockFileUse::kStatus) {
      const int fd = open(kLockFileName, O_RDONLY | kFlags);
      *missing = fd < 0 && errno == ENOENT;
      if (fd < 0 && !*missing) {
        *why = OpenError(kLockFileName);
      }
      return fd;
    }
    // Made by this process: open to every user of the desk, whatever the umask.
    int fd = open(kLockFileName, O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0) {
      if (fchmod(fd, 0666) != 0) {
        *why = LastSystemError(kLockFileName);
        close(fd);
        return -1;
      }
      return fd;
    }
    if (errno == EEXIST) {
      fd = open(kLockFileName, O_RDWR | kFlags);
      if (fd >= 0 || errno != ENOENT) {
        if (fd < 0) {
          *why = OpenError(kLockFileName);
        }
        return fd;
      }
      continue;  // gone between the two opens
    }
    *why = OpenError(kLockFileName);
    return -1;
  }
}

}  // namespace

GuardLock TryFolderLock(SystemError* why) {
  g_folder_holders.clear();
  if (g_folder < 0) {
    g_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (g_folder < 0) {
      if (errno == EACCES) {
        // A folder that may be written but not read: the lock file guards alone.
        return GuardLock::kTaken;
      }
      *why = FolderLockError(LastSystemError(""));
      return GuardLock::kFailed;
    }
  }
  int rc;
  while ((rc = flock(g_folder, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    return GuardLock::kTaken;
  }
  struct stat folder;
  if (errno != EWOULDBLOCK || fstat(g_folder, &folder) != 0) {
    *why = FolderLockError(LastSystemError(""));
    return GuardLock::kFailed;
  }
  const int handed_down = HandedDownFolderLock(g_folder, folder);
  if (handed_down >= 0) {
    Close(&g_folder);
    g_folder = handed_down;
    return GuardLock::kTaken;
  }
  g_folder_holders = FlockHolders(ProcText("/proc/locks"), IdOf(folder));
  return GuardLock::kBusy;
}

bool BusyLockHolderIs(long process_id, std::time_t) {
  for (const long holder : g_folder_holders) {
    if (holder == process_id) {
      return true;
    }
  }
  return false;
}

bool FolderLockedByAnotherProgram(std::string* program, long* process_id) {
  for (const long holder : g_folder_holders) {
    if (!IsCopyOfThisProgram(holder)) {
      const std::string name = ProgramName(holder);
      *program = name.empty() ? "?" : name;
      *process_id = holder;
      return true;
    }
  }
  return false;
}

GuardLock TryFolderLockAgain(SystemError* why) {
  int rc;
  while ((rc = flock(g_folder, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    return GuardLock::kTaken;
  }
  if (errno == EWOULDBLOCK) {
    return GuardLock::kBusy;
  }
  *why = FolderLockError(LastSystemError(""));
  return GuardLock::kFailed;
}

GuardLock TryLockFile(LockFileUse use, SystemError* why) {
  bool missing = false;
  const int fd = OpenLockFile(use, &missing, why);
  if (fd < 0) {
    return missing ? GuardLock::kTaken : GuardLock::kFailed;
  }
  struct stat file;
  if (fstat(fd, &file) != 0) {
    *why = LastSystemError(kLockFileName);
  } else if (!S_ISREG(file.st_mode)) {
    *why = SystemErrorInWords(kLockFileName, 0, DeskText(Msg::kNotARegularFile));
  } else if (file.st_nlink != 1) {
    *why = SystemErrorInWords(kLockFileName, 0, DeskText(Msg::kHardLink));
  } else {
    g_lock_file = fd;
    g_lock_type = use == LockFileUse::kRun ? F_WRLCK : F_RDLCK;
    return LockFileLock(why);
  }
  close(fd);
  return GuardLock::kFailed;
}

GuardLock TryLockFileAgain(SystemError* why) { return LockFileLock(why); }

bool LockFileStillHeld(SystemError* why) {
  if (g_lock_file < 0) {
    return true;
  }
  struct stat held;
  struct stat named;
  if (fstat(g_lock_file, &held) != 0) {
    *why = LastSystemError(kLockFileName);
    return false;
  }
  const bool found = fstatat(AT_FDCWD, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found && errno != ENOENT) {
    *why = LastSystemError(kLockFileName);
    return false;
  }
  if (!found || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    *why = SystemErrorInWords(kLockFileName, 0, DeskText(Msg::kLockFileMoved));
    return false;
  }
  return true;
}

void ReleaseFolderGuard() {
  Close(&g_lock_file);
  Close(&g_folder);
  g_folder_holders.clear();
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

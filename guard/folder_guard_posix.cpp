#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "files/open_error_posix.h"
#include "guard/folder_guard.h"

namespace {

// Far past any data, at the same byte as on Windows, where locks are
// mandatory for the bytes they cover.
constexpr off_t kLockOffset = off_t{1} << 40;

// The kernel lock: an abstract Unix socket name, which needs no permission,
// makes no file and goes with its holder. `g_kernel` listens under it once it
// is held; `g_holder` is connected to its holder while this copy waits.
int g_kernel = -1;
int g_holder = -1;
pid_t g_holder_process = 0;
int g_lock_file = -1;
int g_lock_type = F_WRLCK;

void Close(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

// "\0dbupgrade-run-<device>-<inode>" of the current folder.
bool KernelName(sockaddr_un* address, socklen_t* length, SystemError* why) {
  struct stat folder;
  if (stat(".", &folder) != 0) {
    *why = KernelLockError(LastSystemError(""));
    return false;
  }
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  const int written =
      std::snprintf(address->sun_path + 1, sizeof address->sun_path - 1, "dbupgrade-run-%llx-%llx",
                    static_cast<unsigned long long>(folder.st_dev),
                    static_cast<unsigned long long>(folder.st_ino));
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                   static_cast<std::size_t>(written));
  return true;
}

// A name bound but not yet listened on refuses connections: its holder is
// starting or has just gone. Not a spin while it lasts.
void PauseBeforeTryingAgain() {
  const timespec pause = {0, 10 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

bool IsBusy(int error) { return error == EAGAIN || error == EACCES; }

bool LockFileLock(bool wait, SystemError* why) {
  struct flock range = {};
  range.l_type = static_cast<short>(g_lock_type);
  range.l_whence = SEEK_SET;
  range.l_start = kLockOffset;
  range.l_len = 1;
  int rc;
  // Open file description locks: closing another descriptor of the file, as
  // a library may, does not drop them.
  while ((rc = fcntl(g_lock_file, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 &&
         errno == EINTR) {
  }
  if (rc != 0 && (wait || !IsBusy(errno))) {
    *why = LastSystemError(kLockFileName);
  }
  return rc == 0;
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

GuardLock TryKernelLock(SystemError* why) {
  sockaddr_un address;
  socklen_t length;
  if (!KernelName(&address, &length, why)) {
    return GuardLock::kFailed;
  }
  const sockaddr* name = reinterpret_cast<const sockaddr*>(&address);
  Close(&g_holder);
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      *why = KernelLockError(LastSystemError(""));
      return GuardLock::kFailed;
    }
    if (bind(fd, name, length) == 0) {
      if (listen(fd, SOMAXCONN) != 0) {
        *why = KernelLockError(LastSystemError(""));
        close(fd);
        return GuardLock::kFailed;
      }
      g_kernel = fd;
      return GuardLock::kTaken;
    }
    if (errno != EADDRINUSE) {
      *why = KernelLockError(LastSystemError(""));
      close(fd);
      return GuardLock::kFailed;
    }
    // Connected, never accepted: the connection ends when the holder does.
    if (connect(fd, name, length) == 0) {
      ucred peer = {};
      socklen_t peer_length = sizeof peer;
      g_holder_process =
          getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_length) == 0 ? peer.pid : 0;
      g_holder = fd;
      return GuardLock::kBusy;
    }
    const int error = errno;
    close(fd);
    if (error == ECONNREFUSED) {
      g_holder_process = 0;
      return GuardLock::kBusy;
    }
    if (error != EINTR) {
      *why = KernelLockError(SystemErrorOf("", error));
      return GuardLock::kFailed;
    }
  }
}

bool KernelLockHolderIs(long process_id, std::time_t) {
  return g_holder >= 0 && g_holder_process == process_id;
}

bool WaitForKernelLock(SystemError* why) {
  for (;;) {
    if (g_holder >= 0) {
      char byte;
      ssize_t got;
      while ((got = recv(g_holder, &byte, 1, 0)) > 0 || (got < 0 && errno == EINTR)) {
      }
    } else {
      PauseBeforeTryingAgain();
    }
    switch (TryKernelLock(why)) {
      case GuardLock::kTaken:
        return true;
      case GuardLock::kFailed:
        return false;
      case GuardLock::kBusy:
        break;
    }
  }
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
    if (LockFileLock(false, why)) {
      return GuardLock::kTaken;
    }
    return IsBusy(errno) ? GuardLock::kBusy : GuardLock::kFailed;
  }
  close(fd);
  return GuardLock::kFailed;
}

bool WaitForLockFile(SystemError* why) { return LockFileLock(true, why); }

void ReleaseFolderGuard() {
  Close(&g_lock_file);
  Close(&g_kernel);
  Close(&g_holder);
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

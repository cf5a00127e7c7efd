#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "in_use/in_use.h"
#include "in_use/proc_locks.h"
#include "in_use/proc_text.h"

namespace {

struct Watched {
  FileUse* use;
  dev_t device;
  ino_t inode;
};

bool IsProcessId(const char* name) {
  if (*name == '\0') {
    return false;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      return false;
    }
  }
  return true;
}

void AddProgram(FileUse* use, long pid) {
  use->in_use = true;
  if (pid <= 0) {
    return;
  }
  for (const Program& known : use->programs) {
    if (known.pid == pid) {
      return;
    }
  }
  use->programs.push_back(Program{pid, ProgramName(pid)});
}

void FailAll(std::vector<Watched>* watched, const SystemError& why) {
  for (Watched& file : *watched) {
    file.use->failed = true;
    file.use->failure = why;
  }
}

void MarkUnseen(std::vector<Watched>* watched, const SystemError& why) {
  for (Watched& file : *watched) {
    if (file.use->processes_unseen++ == 0) {
      file.use->unseen_why = why;
    }
  }
}

// Each descriptor of the process, followed to its file.
void LookAtDescriptors(int proc, long pid, std::vector<Watched>* watched) {
  const std::string path = std::to_string(pid) + "/fd";
  const int folder = openat(proc, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    if (errno != ENOENT) {
      MarkUnseen(watched, LastSystemError("/proc/" + path));
    }
    return;
  }
  DIR* descriptors = fdopendir(folder);
  if (descriptors == nullptr) {
    close(folder);
    return;
  }
  while (const dirent* entry = readdir(descriptors)) {
    struct stat status;
    if (entry->d_name[0] == '.' || fstatat(folder, entry->d_name, &status, 0) != 0) {
      continue;
    }
    for (Watched& file : *watched) {
      if (status.st_dev == file.device && status.st_ino == file.inode) {
        AddProgram(file.use, pid);
      }
    }
  }
  closedir(descriptors);
}

// Copies of this program touch a database only while they hold the run's
// guard, which this process holds now: one that has let it go may still be
// ending, its library's connection not yet closed by the exit, and is no
// other program at work on the file. A process that has let its memory go
// on its way out has no executable left to look at, only its name.
bool IsCopyOfThisProgram(int proc, long pid) {
  static struct stat self;
  static const bool known = stat("/proc/self/exe", &self) == 0;
  struct stat other;
  const std::string exe = std::to_string(pid) + "/exe";
  if (fstatat(proc, exe.c_str(), &other, 0) == 0) {
    return known && other.st_dev == self.st_dev && other.st_ino == self.st_ino;
  }
  static const std::string own_name = ProgramName(static_cast<long>(getpid()));
  return errno == ENOENT && !own_name.empty() && ProgramName(pid) == own_name;
}

void LookAtProcesses(std::vector<Watched>* watched) {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* processes = proc < 0 ? nullptr : fdopendir(proc);
  if (processes == nullptr) {
    FailAll(watched, LastSystemError("/proc"));
    if (proc >= 0) {
      close(proc);
    }
    return;
  }
  const long self = static_cast<long>(getpid());
  while (const dirent* entry = readdir(processes)) {
    if (!IsProcessId(entry->d_name)) {
      continue;
    }
    const long pid = std::strtol(entry->d_name, nullptr, 10);
    if (pid != self && !IsCopyOfThisProgram(proc, pid)) {
      LookAtDescriptors(proc, pid, watched);
    }
  }
  closedir(processes);
}

// Locks are listed for every user's processes, those whose descriptors
// cannot be looked at among them.
void LookAtLocks(std::vector<Watched>* watched) {
  std::string locks;
  if (!ReadProcText("/proc/locks", &locks)) {
    FailAll(watched, LastSystemError("/proc/locks"));
    return;
  }
  const long self = static_cast<long>(getpid());
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (Watched& watch : *watched) {
    const LockedFileId id{major(watch.device), minor(watch.device), watch.inode};
    for (const long pid : ProcessesLocking(locks, id)) {
      if (pid != self && (proc < 0 || !IsCopyOfThisProgram(proc, pid))) {
        AddProgram(watch.use, pid);
      }
    }
  }
  if (proc >= 0) {
    close(proc);
  }
}

// True when this process has the file open: closing the lease's own
// descriptor would then let go of the library's locks on it.
bool OpenHere(dev_t device, ino_t inode) {
  const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* descriptors = folder < 0 ? nullptr : fdopendir(folder);
  if (descriptors == nullptr) {
    if (folder >= 0) {
      close(folder);
    }
    return true;
  }
  bool found = false;
  while (const dirent* entry = readdir(descriptors)) {
    struct stat status;
    found = found || (entry->d_name[0] != '.' && fstatat(folder, entry->d_name, &status, 0) == 0 &&
                      status.st_dev == device && status.st_ino == inode);
  }
  closedir(descriptors);
  return found;
}

// True when the kernel says no process at all has `name` open: a write lease
// is granted only on a file with no other open description, this process's
// included. Anything else (a file open somewhere, one another user owns, a
// file system without leases) leaves it to the look at every process.
bool OpenNowhere(const std::string& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      OpenHere(status.st_dev, status.st_ino)) {
    return false;
  }
  // O_NONBLOCK: an open that would break another program's lease fails
  // instead of waiting for it.
  const int file = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    return false;
  }
  const bool leased = fcntl(file, F_SETLEASE, F_WRLCK) == 0;
  if (leased) {
    fcntl(file, F_SETLEASE, F_UNLCK);
  }
  close(file);
  return leased;
}

}  // namespace

std::vector<FileUse> LookForUse(const std::vector<std::string>& names) {
  std::vector<FileUse> uses(names.size());
  std::vector<Watched> watched;
  for (std::size_t i = 0; i < names.size(); ++i) {
    FileUse& use = uses[i];
    use.name = names[i];
    struct stat status;
    if (stat(names[i].c_str(), &status) == 0) {
      use.exists = true;
      watched.push_back(Watched{&use, status.st_dev, status.st_ino});
    } else if (errno != ENOENT) {
      use.failed = true;
      use.failure = LastSystemError(names[i]);
    }
  }
  bool open_somewhere = false;
  for (const Watched& file : watched) {
    open_somewhere = open_somewhere || !OpenNowhere(file.use->name);
  }
  // Reading every process's descriptors is most of a short run's own work;
  // it is needed only to name the programs of a file that is open.
  if (open_somewhere) {
    LookAtProcesses(&watched);
    LookAtLocks(&watched);
  }
  return uses;
}

#include "in_use/proc_locks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A whole token as an unsigned number of `base`.
bool ReadNumber(const std::string& token, int base, std::uint64_t* value) {
  if (token.empty() || token[0] == '-' || token[0] == '+') {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long read = std::strtoull(token.c_str(), &end, base);
  if (errno != 0 || *end != '\0') {
    return false;
  }
  *value = read;
  return true;
}

// "<major>:<minor>:<inode>", the numbers of the device in hexadecimal.
bool ReadFileId(const std::string& token, LockedFileId* id) {
  const std::size_t first = token.find(':');
  const std::size_t second = first == std::string::npos ? first : token.find(':', first + 1);
  if (second == std::string::npos) {
    return false;
  }
  return ReadNumber(token.substr(0, first), 16, &id->major) &&
         ReadNumber(token.substr(first + 1, second - first - 1), 16, &id->minor) &&
         ReadNumber(token.substr(second + 1), 10, &id->inode);
}

// The holder's field comes right before the file's.
bool ReadProcessId(const std::string& token, long* pid) {
  if (token == "-1") {
    *pid = -1;
    return true;
  }
  std::uint64_t value = 0;
  if (!ReadNumber(token, 10, &value) || value == 0 || value > 0x7fffffffu) {
    return false;
  }
  *pid = static_cast<long>(value);
  return true;
}

}  // namespace

namespace {

// One line of the list on a file: its holder's (or waiter's) process, and
// what its words before the file say.
struct LockLine {
  LockedFileId file;
  long pid = 0;
  bool waiting = false;  // "->": a process waiting for the lock
  bool flock = false;
  bool exclusive = false;
};

// False for a line it cannot read.
bool ReadLockLine(const std::string& line, LockLine* read) {
  std::vector<std::string> tokens;
  const char* const blanks = " \t\r\v\f";
  for (std::size_t at = line.find_first_not_of(blanks); at != std::string::npos;) {
    const std::size_t end = line.find_first_of(blanks, at);
    tokens.push_back(line.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : line.find_first_not_of(blanks, end);
  }
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (ReadFileId(tokens[i], &read->file)) {
      if (!ReadProcessId(tokens[i - 1], &read->pid)) {
        return false;
      }
      for (std::size_t word = 0; word + 1 < i; ++word) {
        read->waiting = read->waiting || tokens[word] == "->";
        read->flock = read->flock || tokens[word] == "FLOCK";
        read->exclusive = read->exclusive || tokens[word] == "WRITE";
      }
      return true;
    }
  }
  return false;
}

bool IsOn(const LockLine& line, const LockedFileId& file) {
  return line.file.major == file.major && line.file.minor == file.minor &&
         line.file.inode == file.inode;
}

// The process ids of the lines on `file` that `wanted` picks, each once.
template <typename Wanted>
std::vector<long> PickProcesses(const std::string& locks, const LockedFileId& file, Wanted wanted) {
  std::vector<long> pids;
  for (std::size_t at = 0; at < locks.size();) {
    const std::size_t end = std::min(locks.find('\n', at), locks.size());
    const std::string text = locks.substr(at, end - at);
    at = end + 1;
    LockLine line;
    if (ReadLockLine(text, &line) && IsOn(line, file) && wanted(line) &&
        std::find(pids.begin(), pids.end(), line.pid) == pids.end()) {
      pids.push_back(line.pid);
    }
  }
  return pids;
}

}  // namespace

std::vector<long> ProcessesLocking(const std::string& locks, const LockedFileId& file) {
  return PickProcesses(locks, file, [](const LockLine&) { return true; });
}

std::vector<long> FlockHolders(const std::string& locks, const LockedFileId& file) {
  return PickProcesses(locks, file,
                       [](const LockLine& line) { return line.flock && !line.waiting; });
}

bool HoldsExclusiveFlock(const std::string& locks, const LockedFileId& file) {
  return !PickProcesses(locks, file, [](const LockLine& line) {
            return line.flock && line.exclusive && !line.waiting;
          }).empty();
}

#include "in_use/proc_locks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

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

std::vector<long> ProcessesLocking(const std::string& locks, const LockedFileId& file) {
  std::vector<long> pids;
  std::istringstream lines(locks);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) {
      tokens.push_back(token);
    }
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      LockedFileId id;
      long pid = 0;
      if (ReadFileId(tokens[i], &id)) {
        if (id.major == file.major && id.minor == file.minor && id.inode == file.inode &&
            ReadProcessId(tokens[i - 1], &pid) &&
            std::find(pids.begin(), pids.end(), pid) == pids.end()) {
          pids.push_back(pid);
        }
        break;
      }
    }
  }
  return pids;
}

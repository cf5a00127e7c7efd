/*
 * Gathers the computer, user and folder from POSIX calls, and the library's size and digest
 * through its open file. A failure is not passed up as an error but becomes an answer that is not
 * known, with its reason; the user alone falls back to a number instead.
 */
#include <pwd.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "digest/sha256.h"
#include "platform/system_error.h"
#include "record/desk_facts.h"

namespace {

SystemAnswer NotKnown(const SystemError& why) { return SystemAnswer{false, Reason(why)}; }

}  // namespace

SystemAnswer ComputerName() {
  utsname names{};
  if (uname(&names) != 0) {
    return NotKnown(LastSystemError(""));
  }
  return SystemAnswer{true, names.nodename};
}

// By its name in the system's user database, or by its number when it has none there.
SystemAnswer UserName() {
  const uid_t user = geteuid();
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  int failed = 0;
  // ERANGE means that the entry's strings did not fit. They lie in `buffer`, so it has to live
  // until pw_name is copied.
  while ((failed = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // A user without an entry is no failure: the call returns 0 and leaves `found` null.
  if (failed == 0 && found != nullptr) {
    return SystemAnswer{true, found->pw_name};
  }
  return SystemAnswer{true, "uid " + std::to_string(user)};
}

SystemAnswer CurrentFolder() {
  std::vector<char> path(4096);
  while (getcwd(path.data(), path.size()) == nullptr) {
    // Only ERANGE means that a larger buffer helps.
    if (errno != ERANGE) {
      return NotKnown(LastSystemError(""));
    }
    path.resize(path.size() * 2);
  }
  return SystemAnswer{true, path.data()};
}

LibraryFacts LibraryFactsOf(const std::string& path, const File& file) {
  LibraryFacts facts;
  facts.path = path;
  if (!file) {
    facts.size = facts.sha256 = SystemAnswer{false, "it could not be opened for reading"};
    // no_file_version stays empty here, so the record says "not known" and not that the library
    // has no version.
    facts.file_version = facts.size;
    return facts;
  }
  facts.no_file_version = "Linux libraries carry none";
  FileStatus status;
  SystemError why;
  if (!StatusOfOpen(file, &status, &why)) {
    facts.size = facts.sha256 = NotKnown(why);
    return facts;
  }
  facts.size = SystemAnswer{true, std::to_string(status.size)};
  facts.sha256 = LibraryDigest(file);
  return facts;
}

/*
 * Checks databases and their companion files as one list, and repeats the check while one of them
 * is busy and time is left. The same names go to LookForUse in each round. Its newest answer
 * replaces the one before, so rounds are not mixed.
 */
#include "in_use/in_use.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kLookInterval{250};

bool AnyInUse(const std::vector<FileUse>& files) {
  for (const FileUse& file : files) {
    // A failed look counts too, since the file may be in use unseen.
    if (file.in_use || file.failed) {
      return true;
    }
  }
  return false;
}

}  // namespace

FileUse CheckFileInUse(const std::string& name) { return LookForUse({name}).front(); }

std::vector<FileUse> CheckDatabaseInUse(
    const std::vector<std::string>& databases, std::chrono::milliseconds patience,
    const std::function<void(const std::vector<FileUse>&)>& on_wait) {
  std::vector<std::string> names;
  for (const std::string& database : databases) {
    names.push_back(database);
    for (const char* suffix : kCompanionSuffixes) {
      names.push_back(database + suffix);
    }
  }
  std::vector<FileUse> look = LookForUse(names);
  if (!AnyInUse(look) || patience <= std::chrono::milliseconds::zero()) {
    return look;
  }
  if (on_wait) {
    on_wait(look);
  }
  // Counted from here, as the first look may itself take long on a busy
  // desk: a file found in use is always looked at again.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    // The last sleep is cut to the time left: with quick looks, a patience of 600 ms gives sleeps
    // of about 250, 250 and 100 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kLookInterval, deadline - std::chrono::steady_clock::now()));
    look = LookForUse(names);
  } while (AnyInUse(look) && std::chrono::steady_clock::now() < deadline);
  return look;
}

#include "in_use/in_use.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kLookInterval{250};

bool AnyInUse(const std::vector<FileUse>& files) {
  for (const FileUse& file : files) {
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
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::vector<FileUse> look = LookForUse(names);
  bool waited = false;
  while (AnyInUse(look) && std::chrono::steady_clock::now() < deadline) {
    if (!waited && on_wait) {
      on_wait(look);
    }
    waited = true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kLookInterval, deadline - std::chrono::steady_clock::now()));
    look = LookForUse(names);
  }
  return look;
}

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

// The library is loaded by its absolute path in the folder of the tool's real
// executable, so nothing is searched: no LD_LIBRARY_PATH, whose empty entries
// stand for the current folder, and no current folder.
const char* const kDatabaseLibraryName = "libhalvodb.so";

namespace {

std::string WithSystemReason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// The checks that dlopen does not make, or words less plainly: a FIFO would
// hang it for ever, a file it cannot read would be reported as missing, and a
// file of text as "too short" or with an "invalid ELF header".
bool IsUsableFile(const std::string& path, std::string* error) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = WithSystemReason(path);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = path + ": not a regular file";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = WithSystemReason(path);
    return false;
  }
  char magic[4];
  const ssize_t length = read(fd, magic, sizeof magic);
  const int read_errno = errno;
  close(fd);
  if (length < 0) {
    errno = read_errno;
    *error = WithSystemReason(path);
    return false;
  }
  if (length != sizeof magic || std::memcmp(magic, "\x7f" "ELF", sizeof magic) != 0) {
    *error = path + ": not a shared object";
    return false;
  }
  return true;
}

}  // namespace

CreateDbFn LoadDatabaseFactory(std::string* error) {
  std::error_code failure;
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    *error = "cannot find the tool's own folder: " + failure.message();
    return nullptr;
  }
  const std::string path = (tool.parent_path() / kDatabaseLibraryName).string();
  if (!IsUsableFile(path, error)) {
    return nullptr;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  dlerror();
  void* factory = dlsym(library, kFactoryName);
  if (factory == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? std::string(reason) : std::string(kFactoryName) + " is null";
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(factory);
}

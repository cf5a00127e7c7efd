#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <vector>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

// The library is loaded by its absolute path in the folder of the tool's real
// executable, so it is never searched for: not on LD_LIBRARY_PATH, whose
// empty entries stand for the current folder, nor in the current folder. The
// libraries that it needs are found by the system's search, as for every
// program.
const char* const kDatabaseLibraryName = "libhalvodb.so";

namespace {

std::string WithSystemReason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// The ELF layout of the tool itself, which a library it can load shares.
constexpr bool kWide = sizeof(void*) == 8;
using ElfHeader = std::conditional_t<kWide, Elf64_Ehdr, Elf32_Ehdr>;
using ProgramHeader = std::conditional_t<kWide, Elf64_Phdr, Elf32_Phdr>;

// The tool's own ELF header, placed by the linker at the start of its image.
extern "C" const ElfHeader __ehdr_start __attribute__((visibility("hidden")));

// Reads exactly `length` bytes; on failure errno is 0 when the file holds
// fewer, the system's reason otherwise.
bool ReadAt(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
  errno = 0;
  return pread(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// Whether [offset, offset + length) lies within a file of `size` bytes.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return length <= size && offset <= size - length;
}

// dlopen maps the loadable segments of the file as they are: one that reaches
// past the end of a file cut short is a mapping whose first touch kills the
// process with SIGBUS, before any word can be said. Refuses such a file, and
// every other that dlopen could not map for this tool, with the reason (none
// when the system's errno says it).
bool IsMappableLibrary(int fd, std::uint64_t size, std::string* reason) {
  ElfHeader header;
  if (!ReadAt(fd, &header, sizeof header, 0)) {
    if (errno == 0) {
      *reason = "not a shared object";
    }
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    *reason = "not a shared object";
    return false;
  }
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_machine != __ehdr_start.e_machine) {
    *reason = "a shared object for another kind of machine than this tool";
    return false;
  }
  if (header.e_type != ET_DYN) {
    *reason = "not a shared object";
    return false;
  }
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM ||
      !Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), size)) {
    *reason = "damaged: its program header table is not within the file";
    return false;
  }
  std::vector<ProgramHeader> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ProgramHeader), header.e_phoff)) {
    if (errno == 0) {
      *reason = "cut short while being read";
    }
    return false;
  }
  for (const ProgramHeader& segment : segments) {
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, size)) {
      *reason = "cut short: its loadable segments reach past the end of the file";
      return false;
    }
  }
  return true;
}

// The checks that dlopen does not make, or words less plainly: a FIFO would
// hang it for ever, a file it cannot read would be reported as missing, a
// file of text as "too short" or with an "invalid ELF header", and a library
// cut short would kill the tool.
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
  std::string reason;
  const bool mappable = fstat(fd, &status) == 0 &&
                        IsMappableLibrary(fd, static_cast<std::uint64_t>(status.st_size), &reason);
  const int read_errno = errno;
  close(fd);
  if (!mappable) {
    errno = read_errno;
    *error = reason.empty() ? WithSystemReason(path) : path + ": " + reason;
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

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "dblib/load_failure.h"

// The library is loaded by its absolute path in the folder of the tool's real
// executable, so it is never searched for: not on LD_LIBRARY_PATH, whose
// empty entries stand for the current folder, nor in the current folder. The
// libraries that it needs are found by the system's search, as for every
// program.
const char* const kDatabaseLibraryName = "libhalvodb.so";

namespace {

// The ELF layout of the tool itself, which a library it can load shares.
constexpr bool kWide = sizeof(void*) == 8;
using ElfHeader = std::conditional_t<kWide, Elf64_Ehdr, Elf32_Ehdr>;
using ProgramHeader = std::conditional_t<kWide, Elf64_Phdr, Elf32_Phdr>;

// The tool's own ELF header, placed by the linker at the start of its image.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the linker's own name for it.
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

// A read that failed: the system's reason, or `short_read` when the file
// holds too few bytes.
SystemError ReadError(const std::string& path, const DeskText& short_read) {
  return errno == 0 ? SystemErrorInWords(path, 0, short_read) : LastSystemError(path);
}

// The checks that dlopen does not make, or words less plainly: a file that is
// no regular file (a FIFO would hang it for ever), a file of text ("too
// short", "invalid ELF header"), and, since dlopen maps the loadable segments
// of the file as they are, one whose segments reach past the end of a file
// cut short: a mapping whose first touch kills the process with SIGBUS,
// before any word can be said.
bool IsMappableLibrary(int fd, const std::string& path, SystemError* error) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    *error = LastSystemError(path);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = SystemErrorInWords(path, 0, DeskText(Msg::kNotARegularFile));
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  ElfHeader header;
  const DeskText no_library =
      NoLibraryWords(DeskText(Msg::kNotASharedObject), kDatabaseLibraryName);
  if (!ReadAt(fd, &header, sizeof header, 0)) {
    *error = ReadError(path, no_library);
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    *error = SystemErrorInWords(path, 0, no_library);
    return false;
  }
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_machine != __ehdr_start.e_machine) {
    *error = SystemErrorInWords(path, 0, DeskText(Msg::kSharedObjectForOtherMachine));
    return false;
  }
  if (header.e_type != ET_DYN) {
    *error = SystemErrorInWords(path, 0, no_library);
    return false;
  }
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM ||
      !Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), size)) {
    *error =
        SystemErrorInWords(path, 0, DamagedLibraryWords(DeskText(Msg::kProgramHeadersOutside)));
    return false;
  }
  std::vector<ProgramHeader> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ProgramHeader), header.e_phoff)) {
    *error = ReadError(path, DamagedLibraryWords(DeskText(Msg::kCutShortWhileRead)));
    return false;
  }
  for (const ProgramHeader& segment : segments) {
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, size)) {
      *error = SystemErrorInWords(path, 0, DamagedLibraryWords(DeskText(Msg::kSegmentsPastTheEnd)));
      return false;
    }
  }
  return true;
}

// What dlopen or dlsym said went wrong. dlopen names the file as it was given
// it, /proc/self/fd/<n>, which is put back as the library's path; dlerror
// may also have nothing to say, when `silent` is the reason.
SystemError DynamicLoaderError(const std::string& opened, const std::string& path,
                               const DeskText& silent) {
  const char* said = dlerror();
  if (said == nullptr) {
    return SystemErrorInWords(path, 0, silent);
  }
  const std::string text = said;
  const std::string named = opened + ": ";
  if (text.compare(0, named.size(), named) == 0) {
    return SystemError{path, 0, text.substr(named.size())};
  }
  return SystemError{"", 0, text};
}

// The path of this program's own file, as the kernel names it; false, with
// errno set, when it cannot be told.
bool ReadProgramPath(std::string* path) {
  std::vector<char> name(4096);
  for (;;) {
    const ssize_t got = readlink("/proc/self/exe", name.data(), name.size());
    if (got < 0) {
      return false;
    }
    if (static_cast<std::size_t>(got) < name.size()) {
      path->assign(name.data(), static_cast<std::size_t>(got));
      return true;
    }
    name.resize(name.size() * 2);
  }
}

// Held from the load to the process's end, for what the record says of it.
LibraryFile g_library_file;

}  // namespace

// The library is opened once, checked on that descriptor and loaded through
// it, so the file that is loaded is the file that was checked, whatever
// happens to its name meanwhile. The open does not wait on a FIFO. The
// descriptor stays open for what the run record says of the file.
CreateDbFn LoadDatabaseFactory(SystemError* error) {
  std::string tool;
  if (!ReadProgramPath(&tool)) {
    const int failure = errno;
    *error = SystemErrorInWords(
        "", failure, DeskText(Msg::kNoOwnFolder, {{"reason", SystemErrorText(failure)}}));
    return nullptr;
  }
  const std::string path = tool.substr(0, tool.rfind('/') + 1) + kDatabaseLibraryName;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = LastSystemError(path);
    return nullptr;
  }
  g_library_file = LibraryFile{path, File(fd)};
  if (!IsMappableLibrary(fd, path, error)) {
    return nullptr;
  }
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  void* library = dlopen(opened.c_str(), RTLD_NOW);
  if (library == nullptr) {
    *error = DynamicLoaderError(opened, path, DeskText(Msg::kCannotBeLoaded));
    return nullptr;
  }
  dlerror();
  void* factory = dlsym(library, kFactoryName);
  if (factory == nullptr) {
    const SystemError said = DynamicLoaderError(
        opened, path, DeskText(Msg::kFactoryIsNull, {{"factory", kFactoryName}}));
    *error =
        SystemErrorInWords(said.context, said.code,
                           NoFactoryWords(ReasonText(said), kDatabaseLibraryName, "dbupgrade"));
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(factory);
}

const LibraryFile& LoadedLibraryFile() { return g_library_file; }

/*
 * Asks Windows for the computer, user and folder, and for the library's size, version and digest,
 * and narrows the wide names for the record. A failure becomes an answer that is not known, with
 * its reason. The library's size and digest are read through the open file, but the version calls
 * take a name, so one is first got from the handle.
 */
#include <windows.h>

#include <vector>

#include "digest/sha256.h"
#include "files/windows_paths_win32.h"
#include "platform/bounded_format.h"
#include "platform/system_error.h"
#include "record/desk_facts.h"

namespace {

SystemAnswer NotKnown(const SystemError& why) { return SystemAnswer{false, Reason(why)}; }

// The name that `read` writes into a buffer and whose length it gives in
// `*size`: at most 256 characters and its NUL, as user and computer names are.
template <typename Read>
SystemAnswer ShortName(Read read) {
  wchar_t name[257];
  DWORD size = 257;
  if (!read(name, &size)) {
    return NotKnown(LastSystemError(""));
  }
  // `size` has to be the length without the NUL by now. GetComputerNameW gives it so; UserName
  // takes the NUL off first.
  return SystemAnswer{true, Narrow(std::wstring(name, size))};
}

// Its own version resource's file version, read through the name that the
// open file has now (the same file: it is held shared for reading alone).
void ReadFileVersion(const std::wstring& name, LibraryFacts* facts) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) {
    const DWORD code = GetLastError();
    // These codes tell a fact about the file, that it has no version resource. Any other code
    // means that the version could not be found out, so it goes into file_version as a failure.
    if (code == ERROR_RESOURCE_DATA_NOT_FOUND || code == ERROR_RESOURCE_TYPE_NOT_FOUND ||
        code == ERROR_RESOURCE_NAME_NOT_FOUND) {
      facts->no_file_version = "it has no version resource";
    } else {
      facts->file_version = NotKnown(SystemErrorOf("", static_cast<int>(code)));
    }
    return;
  }
  std::vector<unsigned char> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) {
    facts->file_version = NotKnown(LastSystemError(""));
    return;
  }
  // `fixed` points into `block`, which has to outlive it. Length and signature are checked before
  // the version fields are read.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    facts->no_file_version = "its version resource holds no file version";
    return;
  }
  char text[48];
  if (!FormatWhole(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16,
                   fixed->dwFileVersionMS & 0xffff, fixed->dwFileVersionLS >> 16,
                   fixed->dwFileVersionLS & 0xffff)) {
    facts->no_file_version = "its file version could not be put in words";
    return;
  }
  facts->file_version = SystemAnswer{true, text};
}

}  // namespace

SystemAnswer ComputerName() {
  return ShortName([](wchar_t* name, DWORD* size) { return GetComputerNameW(name, size) != 0; });
}

SystemAnswer UserName() {
  return ShortName([](wchar_t* name, DWORD* size) {
    // The length it gives counts the NUL.
    const bool read = GetUserNameW(name, size) != 0;
    if (read && *size > 0) {
      --*size;
    }
    return read;
  });
}

SystemAnswer CurrentFolder() {
  for (DWORD size = MAX_PATH;;) {
    std::wstring path(size, L'\0');
    // The result is the length without the NUL when the path fits, but the size needed with the
    // NUL when it does not. For a folder of 300 characters the first call, with 260, returns 301,
    // and the second returns 300. The loop goes on if the folder has changed to a longer one in
    // between.
    const DWORD length = GetCurrentDirectoryW(size, path.data());
    if (length == 0) {
      return NotKnown(LastSystemError(""));
    }
    if (length < size) {
      path.resize(length);
      return SystemAnswer{true, Narrow(path)};
    }
    size = length;
  }
}

LibraryFacts LibraryFactsOf(const std::string& path, const File& file) {
  LibraryFacts facts;
  facts.path = path;
  if (!file) {
    facts.size = facts.sha256 = SystemAnswer{false, "it could not be opened for reading"};
    facts.file_version = facts.size;
    return facts;
  }
  FileStatus status;
  SystemError why;
  if (!StatusOfOpen(file, &status, &why)) {
    facts.size = facts.file_version = facts.sha256 = NotKnown(why);
    return facts;
  }
  facts.size = SystemAnswer{true, std::to_string(status.size)};
  const std::wstring name = FinalPath(reinterpret_cast<HANDLE>(file.get()));
  // Without a name from the handle, the path as given serves. A version that cannot be read is
  // told in its own field, and the digest is still taken.
  ReadFileVersion(name.empty() ? Widen(path) : name, &facts);
  facts.sha256 = LibraryDigest(file);
  return facts;
}

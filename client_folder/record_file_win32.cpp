/*
 * Does the run record's file work with Win32 calls, a SystemHandle carrying the HANDLE as a
 * number. Reads and overwrites name their own offset, while the cut goes through the file pointer.
 * AppendToRecordFile comes last, since the C runtime's descriptor then owns the handle.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "client_folder/record_file.h"

namespace {

// kRecordName as the wide calls take it.
constexpr wchar_t kWideRecordName[] = L"dbupgrade.log";
// Compares before testing for the end, so the terminators must match too: a wide name one
// character short fails where its zero meets the last narrow letter.
constexpr bool IsRecordName(const wchar_t* wide) {
  for (const char* narrow = kRecordName;; ++narrow, ++wide) {
    if (*wide != static_cast<wchar_t>(*narrow)) {
      return false;
    }
    if (*narrow == '\0') {
      return true;
    }
  }
}
static_assert(IsRecordName(kWideRecordName), "the record's two spellings must be one name");

HANDLE AsHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

SystemHandle FromHandle(HANDLE handle) { return reinterpret_cast<SystemHandle>(handle); }

}  // namespace

SystemHandle OpenRecordFile(bool writable, SystemError* error) {
  // Sharing read, write and delete lets other processes open, rename or delete the record while
  // this one holds it. Without security attributes the handle is not inherited.
  HANDLE file = CreateFileW(kWideRecordName, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            writable ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(kRecordName);
    return kNoHandle;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *error = SystemError{kRecordName, 0, "not a regular file"};
    CloseHandle(file);
    return kNoHandle;
  }
  return FromHandle(file);
}

std::uint64_t RecordFileSize(SystemHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(AsHandle(file), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

std::size_t ReadRecordFile(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  // The 64-bit offset goes in as two halves: 4294967301 becomes Offset 5 and OffsetHigh 1. The
  // handle was not opened for overlapped use, so the call still waits for its result.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // With an offset given, a read at the end of the file fails with ERROR_HANDLE_EOF, so the end
  // and a real failure both give 0.
  if (!ReadFile(AsHandle(file), data, static_cast<DWORD>(size), &got, &at)) {
    return 0;
  }
  return got;
}

bool WriteRecordFileAt(SystemHandle file, std::uint64_t offset, const char* data,
                       std::size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  return WriteFile(AsHandle(file), data, static_cast<DWORD>(size), &put, &at) && put == size;
}

bool CutRecordFile(SystemHandle file, std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, which therefore has to be moved first.
  return SetFilePointerEx(AsHandle(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(file));
}

std::FILE* AppendToRecordFile(SystemHandle file) {
  const int fd = _open_osfhandle(file, _O_APPEND | _O_TEXT);
  return fd < 0 ? nullptr : _fdopen(fd, "a");
}

void CloseRecordFile(SystemHandle file) { CloseHandle(AsHandle(file)); }

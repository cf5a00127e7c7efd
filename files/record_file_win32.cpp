/*
 * Does the record's work with Windows handles, carried as SystemHandle integers between calls.
 * Appending turns a checked handle into a runtime descriptor and then a stream, and each step
 * hands on the duty to close. Reading stays on the bare handle, which goes from OpenRecordToRead
 * to RecordFactsOf and ReadRecordAt and ends in CloseRecordFile.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/link_check_win32.h"
#include "files/record_file.h"

namespace {

// kRecordName as the wide calls take it.
constexpr wchar_t kWideRecordName[] = L"dbupgrade.log";
// Runs in the compiler for the static_assert below. The terminator is compared before the loop can
// end, so a wide name that is longer or shorter fails too.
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

// Every other program may read, write, rename or delete the record while a
// write is on; between writes it is not open at all.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The record's handle, once the file it leads to is found to be the tool's
// own; INVALID_HANDLE_VALUE with why otherwise (the handle closed).
HANDLE Checked(HANDLE file, SystemError* why) {
  if (file == INVALID_HANDLE_VALUE) {
    *why = LastSystemError(kRecordName);
    return file;
  }
  BY_HANDLE_FILE_INFORMATION information;
  // Asked first, because the folder and link-count tests below use its answer.
  if (!GetFileInformationByHandle(file, &information)) {
    *why = LastSystemError(kRecordName);
  } else if (!IsOwnPlainEntry(file, nullptr, kWideRecordName)) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kLinkOrReparsePoint));
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             GetFileType(file) != FILE_TYPE_DISK) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNotARegularFile));
  } else if (information.nNumberOfLinks != 1) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kHardLink));
  } else {
    return file;
  }
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::FILE* OpenRecordToAppend(bool make, SystemError* why) {
  // Append access without FILE_WRITE_DATA makes the system put each write at the end, wherever the
  // file has grown to; FILE_READ_ATTRIBUTES is for the queries in Checked.
  HANDLE file = Checked(OpenEntry(kWideRecordName, make, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                  kShareAll, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT),
                        why);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  // Once this succeeds the descriptor owns the handle, so the later failure calls _close alone; a
  // CloseHandle as well would close it twice.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_APPEND | _O_TEXT);
  if (fd < 0) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNoRuntimeDescriptor));
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* record = _fdopen(fd, "a");
  if (record == nullptr) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNoRuntimeStream));
    _close(fd);
  }
  return record;
}

SystemHandle OpenRecordToRead(bool* missing, SystemError* why) {
  HANDLE opened = CreateFileW(kWideRecordName, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  *missing = opened == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_NOT_FOUND);
  HANDLE file = Checked(opened, why);
  return file == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<SystemHandle>(file);
}

bool RecordFactsOf(SystemHandle file, RecordFacts* facts, SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(AsHandle(file), &information)) {
    *why = LastSystemError(kRecordName);
    return false;
  }
  char identity[64];
  // The low half is padded to eight digits, so the halves cannot run together: 1 and 0x23 give
  // 0000000100000023, 0x12 and 3 give 0000001200000003.
  std::snprintf(identity, sizeof identity, "%lx-%08lx%08lx", information.dwVolumeSerialNumber,
                information.nFileIndexHigh, information.nFileIndexLow);
  facts->exists = true;
  facts->identity = identity;
  facts->size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  char last = '\n';
  facts->ends_mid_line =
      facts->size > 0 && ReadRecordAt(file, facts->size - 1, &last, 1) == 1 && last != '\n';
  return true;
}

std::size_t ReadRecordAt(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  OVERLAPPED at = {};
  // The offset goes in as two halves: 4294967301 is 5 with a high half of 1. ReadFile starts
  // there, whatever the handle's position.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(AsHandle(file), data, static_cast<DWORD>(size), &got, &at)) {
    return 0;
  }
  return got;
}

void CloseRecordFile(SystemHandle file) { CloseHandle(AsHandle(file)); }

// The file layer on Windows, in one unit of over 400 lines: every call that
// opens, makes, syncs, renames or removes one of the tool's files is here,
// beside the others, so that each refuses links and waits out a scanner's
// passing hold the same way.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "files/file_layer.h"
#include "files/link_check_win32.h"
#include "files/windows_paths_win32.h"

namespace {

// The File keeps ownership: the result is only borrowed, so it must not be closed by the caller
// and is good only while `file` stays open.
HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.get()); }

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; turning that into an empty File
// lets callers test `!file`. They read GetLastError right after this, so nothing here may make a
// system call that replaces it.
File Own(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<File::Native>(handle));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A scanner, an indexer or a backup agent holds a file for a moment without
// sharing it, and a file being deleted refuses every open until the last
// handle on it closes.
bool IsPassingHold(DWORD code) {
  // Access denied is in the list because a file being deleted answers with it, but a lasting
  // refusal of rights gives the same code. Such a refusal is therefore reported only after all the
  // waits in Retrying.
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED;
}

// `call` again while it fails on a passing hold, a few times with growing
// waits, 310 ms in all at most; the last failure's code stays the last error.
template <typename Call>
bool Retrying(Call call) {
  // Five waits mean at most six calls. A call that succeeds on the third try has slept 10 + 20 =
  // 30 ms.
  constexpr DWORD kWaits[] = {10, 20, 40, 80, 160};
  bool done = call();
  for (const DWORD wait : kWaits) {
    // The last error is read straight after `call`, so a callable given to Retrying must leave its
    // own failure's code there and do nothing afterwards that could change it.
    if (done || !IsPassingHold(GetLastError())) {
      break;
    }
    Sleep(wait);
    done = call();
  }
  return done;
}

// Each try stores its handle in the captured variable, so the result is the last try's. A failure
// that is no passing hold, such as CREATE_NEW finding the name taken, returns at once with its
// code still the last error.
HANDLE CreateRetrying(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Retrying([&] {
    handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// The flags passed in this unit do not include MOVEFILE_COPY_ALLOWED, so a move between volumes
// fails rather than turning into a copy that could stop halfway.
bool MoveRetrying(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return Retrying([&] { return MoveFileExW(from.c_str(), to.c_str(), flags) != 0; });
}

// The names are ASCII: widened byte by byte.
std::wstring Wide(const std::string& name) { return std::wstring(name.begin(), name.end()); }

// The result is relative to the current folder and goes through the data folder by name. It stays
// dependable only while the handle from OpenDataFolder is open, since that handle keeps the folder
// from being renamed.
std::wstring WidePath(const char* name) { return Wide(DataFilePath(name)); }

// False, with why, when the open `file` is not the entry `name` of `parent`
// itself (a link), or (with `folder`) no folder, or (without) no regular file
// with one name.
bool IsOwn(HANDLE file, HANDLE parent, const char* name, bool folder, const std::string& context,
           SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    *why = LastSystemError(context);
    return false;
  }
  // kCount stands for "no refusal" until one of the checks below sets a message.
  Msg refusal = Msg::kCount;
  // The link check comes first, so that a junction is reported as a link and not by whatever kind
  // its attributes happen to show.
  if (!IsOwnPlainEntry(file, parent, Wide(name))) {
    refusal = Msg::kLinkJunctionOrReparsePoint;
  } else if (((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
    // The words depend on what was wanted: a plain file where a folder was asked for gives
    // kNotAFolder, a folder where a file was asked for gives kNotAToolsFile.
    refusal = folder ? Msg::kNotAFolder : Msg::kNotAToolsFile;
  } else if (!folder && information.nNumberOfLinks != 1) {
    // A second name for the same file would let a write or a read here reach a file that also
    // lives elsewhere. Folders are not held to this count.
    refusal = Msg::kHardLink;
  }
  if (refusal != Msg::kCount) {
    *why = SystemErrorInWords(context, 0, DeskText(refusal));
  }
  return refusal == Msg::kCount;
}

// Reads from the handle's current position, so it expects a freshly opened file. The length goes
// to ReadFile as a DWORD, so `limit` has to stay below 4 GiB.
ReadResult ReadWhole(HANDLE file, std::size_t limit, const std::string& context, std::string* bytes,
                     SystemError* why) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  // Checked before the buffer is sized, so an unexpectedly huge file costs no memory. The limit is
  // inclusive: a file of exactly `limit` bytes is read.
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    *why = SystemErrorInWords(context, 0, DeskText(Msg::kNotAToolsFile));
    return ReadResult::kFailed;
  }
  bytes->resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  // An empty file skips the read and still counts as kRead, with an empty string.
  if (!bytes->empty() &&
      !ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  // If the file became shorter after its size was taken, the unread tail of the buffer is cut off
  // here instead of being passed on as zero bytes.
  bytes->resize(got);
  return ReadResult::kRead;
}

// Windows has no calls relative to an open folder: names are taken from the
// folder's path as the system gives it for the open handle, links resolved.
std::wstring PathIn(const File& folder, const std::string& name) {
  const std::wstring path = FinalPath(Handle(folder));
  // An empty path means FinalPath failed, and it is handed on empty. Joined with the name it would
  // become "\name", a path from the root of the current drive.
  return path.empty() ? path : path + L"\\" + Widen(name);
}

// RemoveEntryAt for `name` of `folder`, waiting out a passing hold.
bool RemoveOwnFile(const File& folder, const std::string& name, bool* elsewhere) {
  const std::wstring path = PathIn(folder, name);
  // No path was found, so nothing was tried: `elsewhere` is false to make callers report the last
  // error and not a link.
  if (path.empty()) {
    *elsewhere = false;
    return false;
  }
  return Retrying([&] { return RemoveEntryAt(path, elsewhere); });
}

// A folder opened itself, not what a link in its place leads to, and found to
// be the entry `name` of `parent` (nullptr: the current folder); write access
// lets FlushFileBuffers sync it.
File OpenFolderAt(const std::wstring& path, HANDLE parent, const std::string& name,
                  SystemError* error) {
  // Backup semantics is what lets CreateFileW open a folder at all; the reparse flag makes it open
  // a link itself, so that the check below can see and refuse it.
  File folder = Own(CreateRetrying(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!folder) {
    *error = LastSystemError(name);
    return folder;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(Handle(folder), &information)) {
    *error = LastSystemError(name);
    return File();
  }
  // The check is made on the open handle, not on the path, so it holds for the very folder that is
  // returned even if the path is changed meanwhile.
  if (!IsOwnPlainEntry(Handle(folder), parent, Widen(name)) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kFolderIsLinkOrFile));
    return File();
  }
  return folder;
}

// Works depth first: a folder's entries go before the folder. It carries on after a failure to
// remove as much as it can, and `error` then tells of the last failure met.
bool RemoveTreeAt(const std::wstring& path, const std::string& name, SystemError* error) {
  // For a link this gives the attributes of the link itself, which is what lets the test below
  // tell a linked folder from a real one.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      // Nothing there counts as removed, so a removal that was cut short can be run again.
      return true;
    }
    *error = SystemErrorOf(name, static_cast<int>(code));
    return false;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool removed = true;
  // A link to a folder is removed as a folder, without what it leads to.
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring inner = found.cFileName;
        // Following these two would recurse into the folder itself without end, or climb to its
        // parent and empty that.
        if (inner != L"." && inner != L"..") {
          // The recursive call stands on the left of && so that it still runs once an earlier
          // entry has failed; the other way round, the first failure would skip all later entries.
          removed = RemoveTreeAt(path + L"\\" + inner, Narrow(inner), error) && removed;
        }
      } while (FindNextFileW(search, &found));
      // The search holds the folder open, so it is closed before the folder's own removal is
      // tried.
      FindClose(search);
    }
  }
  bool elsewhere = false;
  // Skipped when an entry inside could not be removed: the folder is not empty then, and a new
  // error here would hide the one that explains why.
  if (removed && !Retrying([&] { return RemoveEntryAt(path, &elsewhere); })) {
    *error = elsewhere ? SystemErrorInWords(name, 0, DeskText(Msg::kLinkJunctionOrReparsePoint))
                       : LastSystemError(name);
    removed = false;
  }
  return removed;
}

// FILETIME counts steps of 100 ns from 1601.
constexpr std::int64_t kFrom1601To1970 = 116444736000000000;

// On failure `status` is left untouched and the last error is the caller's to report.
bool FromHandleInformation(HANDLE file, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    return false;
  }
  // The two 32-bit halves are joined by shifting the high one up. The widening to 64 bits must
  // come before the shift, or the high half would be lost.
  const std::int64_t written = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime);
  status->exists = true;
  status->volume = information.dwVolumeSerialNumber;
  // The index identifies a file only within its volume, so two statuses mean the same file only
  // when `volume` and `file` both match.
  status->file =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  status->size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  // The epoch is taken off before scaling, since nanoseconds from 1601 would overflow 64 signed
  // bits. A file written one second into 1970 is 10,000,000 steps past the epoch and gives
  // 1,000,000,000; earlier times come out negative.
  status->modified_ns = (written - kFrom1601To1970) * 100;
  return true;
}

// Nothing at the path is an answer, not a failure: the result is true with the status as freshly
// reset. `flags` decides about links: 0 describes what a link leads to,
// FILE_FLAG_OPEN_REPARSE_POINT the link itself.
bool StatusAt(const std::wstring& path, const std::string& name, DWORD flags, FileStatus* status,
              SystemError* error) {
  *status = FileStatus();
  // Only attributes are asked for, so the file's contents need not be readable. Backup semantics
  // lets folders be described too.
  const File file = Own(CreateRetrying(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | flags));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return true;
    }
    *error = SystemErrorOf(name, static_cast<int>(code));
    return false;
  }
  const bool known = FromHandleInformation(Handle(file), status);
  if (!known) {
    *error = LastSystemError(name);
  }
  return known;
}

// kRecordName as the wide calls take it.
constexpr wchar_t kWideRecordName[] = L"dbupgrade.log";
// Usable at compile time, for the assertion below, so a change to one spelling alone stops the
// build.
constexpr bool IsRecordName(const wchar_t* wide) {
  for (const char* narrow = kRecordName;; ++narrow, ++wide) {
    // The characters are compared before the end is tested, so a name that is only the start of
    // the other fails: at the shorter one's terminator the other still has a letter.
    if (*wide != static_cast<wchar_t>(*narrow)) {
      return false;
    }
    if (*narrow == '\0') {
      return true;
    }
  }
}
static_assert(IsRecordName(kWideRecordName), "the record's two spellings must be one name");

// The record's handle, once the file it leads to is found to be the tool's
// own; closed, with why, otherwise.
File CheckedRecord(File file, SystemError* why) {
  // An empty `file` is taken as an open that has just failed, and the last error is read for it,
  // so this has to be called straight after the open.
  if (!file) {
    *why = LastSystemError(kRecordName);
    return file;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(Handle(file), &information)) {
    *why = LastSystemError(kRecordName);
  } else if (!IsOwnPlainEntry(Handle(file), nullptr, kWideRecordName)) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kLinkOrReparsePoint));
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             GetFileType(Handle(file)) != FILE_TYPE_DISK) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNotARegularFile));
  } else if (information.nNumberOfLinks != 1) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kHardLink));
  } else {
    // The single way out with the handle still open; each refusal above falls through to the empty
    // File below.
    return file;
  }
  return File();
}

}  // namespace

void File::Close() {
  // Setting kNone makes a second call harmless. Without it, the number would be closed again, and
  // by then the system may have given it to another handle.
  if (native_ != kNone) {
    CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = kNone;
  }
}

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "\\" + name; }

// Opened without delete sharing: the folder cannot be renamed or deleted, and
// so swapped for a link, while this process works in it by its path.
File OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const std::wstring name = Wide(kDataFolderName);
  // A name already taken is let through whatever it is; the open and the IsOwn check below decide
  // whether it is a real folder.
  if (make && !CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = LastSystemError(kDataFolderName);
    return File();
  }
  File folder = Own(CreateRetrying(name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!folder) {
    const DWORD code = GetLastError();
    // `missing` may be null, and it is written only when the open fails. Callers must set it
    // beforehand, since the other ways out leave it as it was.
    if (missing != nullptr) {
      *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    *why = SystemErrorOf(kDataFolderName, static_cast<int>(code));
    return folder;
  }
  if (!IsOwn(Handle(folder), nullptr, kDataFolderName, true, kDataFolderName, why)) {
    return File();
  }
  return folder;
}

// `folder` is not used to find the file, only to prove that what was opened by path is an entry of
// that very folder. `why` is left alone for kMissing.
ReadResult ReadDataFile(const File& folder, const char* name, std::size_t limit, std::string* bytes,
                        SystemError* why) {
  const std::string context = DataFilePath(name);
  const File file = Own(CreateRetrying(WidePath(name), GENERIC_READ, kShareAll, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) {
    const DWORD code = GetLastError();
    // Only the file's own absence is kMissing. ERROR_PATH_NOT_FOUND would mean that the data
    // folder itself is gone, and that is a failure.
    if (code == ERROR_FILE_NOT_FOUND) {
      return ReadResult::kMissing;
    }
    *why = SystemErrorOf(context, static_cast<int>(code));
    return ReadResult::kFailed;
  }
  return IsOwn(Handle(file), Handle(folder), name, false, context, why)
             ? ReadWhole(Handle(file), limit, context, bytes, why)
             : ReadResult::kFailed;
}

// Failure shows as an empty `file` in the result; the name is set either way.
MadeFile CreateDataFile(const File& folder, const char* name, SystemError* why) {
  const std::wstring path = WidePath(name);
  MadeFile made{File(), name};
  bool elsewhere = false;
  // A leftover of this name from an earlier run is cleared first, because CREATE_NEW below refuses
  // a name in use. That refusal also means an entry appearing in between is never opened and
  // written to.
  if (!RemoveOwnFile(folder, name, &elsewhere)) {
    *why = elsewhere ? SystemErrorInWords(DataFilePath(name), 0,
                                          DeskText(Msg::kLinkJunctionOrReparsePoint))
                     : LastSystemError(DataFilePath(name));
    return made;
  }
  // Sharing is 0: no other program can open the file until it is closed, so none sees it half
  // written.
  made.file = Own(CreateRetrying(path, GENERIC_WRITE, 0, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!made.file) {
    *why = LastSystemError(DataFilePath(name));
  }
  return made;
}

// Writes at the handle's current position, so calls one after another add to the file.
bool WriteDataFile(const MadeFile& made, const char* data, std::size_t size, SystemError* why) {
  DWORD put = 0;
  if (!WriteFile(Handle(made.file), data, static_cast<DWORD>(size), &put, nullptr)) {
    *why = LastSystemError(DataFilePath(made.name.c_str()));
    return false;
  }
  // This also catches a `size` beyond 32 bits: the count given to WriteFile was cut, so `put`
  // cannot equal the full size.
  if (put != size) {
    *why =
        SystemErrorInWords(DataFilePath(made.name.c_str()), 0, DeskText(Msg::kNotEveryByteWritten));
    return false;
  }
  return true;
}

// Takes `made` by value and ends its life either way: the file is moved to its target or removed.
bool PutDataFileInPlace(const File& folder, MadeFile made, const char* target, Target where,
                        bool synced, SystemError* why) {
  const char* const name = made.name.c_str();
  // The flush needs the open handle, so it precedes Close, and it precedes the move so that the
  // target name never stands for contents not yet on the disk. Without `synced` it is skipped and
  // counts as done.
  bool put = !synced || FlushFileBuffers(Handle(made.file)) != 0;
  if (!put) {
    *why = LastSystemError(DataFilePath(name));
  }
  // CreateDataFile shares nothing, so a rename with this handle still open would fail with a
  // sharing violation.
  made.file.Close();
  const bool beside = where == Target::kBesideTheDatabases;
  // Beside the databases, the target is used as given, from the current folder; otherwise it is a
  // name within the data folder.
  const std::string target_path = beside ? std::string(target) : DataFilePath(target);
  if (put && !MoveRetrying(WidePath(name), Wide(target_path),
                           MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0))) {
    *why = LastSystemError(target_path);
    put = false;
  }
  if (!put) {
    // `why` already holds the first failure, and RemoveDataFile reports nothing that could replace
    // it.
    RemoveDataFile(folder, name);
  }
  return put;
}

// A clean-up whose outcome is dropped: callers cannot learn from it whether the file is gone.
void RemoveDataFile(const File& folder, const char* name) {
  bool elsewhere = false;
  (void)RemoveOwnFile(folder, name, &elsewhere);
}

File OpenToRead(const std::string& name, SystemError* error) {
  // Links are followed here, as no reparse flag is given. Nor is backup semantics, so a folder is
  // refused with access denied, after the full run of waits.
  File file = Own(
      CreateRetrying(Widen(name), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!file) {
    *error = LastSystemError(name);
    return file;
  }
  // Names such as that of the console open without error but are no disk files.
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kNotARegularFile));
    return File();
  }
  return file;
}

File OpenFolder(const std::string& path, SystemError* error) {
  return OpenFolderAt(Widen(path), nullptr, path, error);
}

File MakeFolderIn(const File& parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  // Unlike OpenDataFolder, a folder already there is a failure: success means this call made it.
  if (path.empty() || !CreateDirectoryW(path.c_str(), nullptr)) {
    *error = LastSystemError(name);
    return File();
  }
  // What was just made is opened and checked like any other folder, in case the entry was
  // exchanged between the two calls.
  return OpenFolderAt(path, Handle(parent), name, error);
}

File OpenFolderIn(const File& parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  if (path.empty()) {
    *error = LastSystemError(name);
    return File();
  }
  return OpenFolderAt(path, Handle(parent), name, error);
}

// Fails when the name is taken. While the handle is open others may read the file but not write,
// rename or delete it, so it must be closed before it can be moved.
File CreateNewFileIn(const File& folder, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  File file =
      path.empty()
          ? File()
          // WRITE_DAC: a copy takes its database's access list (CopyAccessRights).
          : Own(CreateRetrying(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) {
    *error = LastSystemError(name);
  }
  return file;
}

// Write access for FlushFileBuffers; deletion shared, so that it can be
// renamed while open.
File OpenFileToWriteIn(const File& folder, const std::string& name, SystemError* error) {
  return OpenFileIn(folder, name, error);
}

File OpenFileIn(const File& folder, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    *error = LastSystemError(name);
    return File();
  }
  File file = Own(CreateRetrying(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) {
    *error = LastSystemError(name);
    return file;
  }
  BY_HANDLE_FILE_INFORMATION information;
  // All three conditions are reported in the same words, a failed query included.
  if (!GetFileInformationByHandle(Handle(file), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !IsOwnPlainEntry(Handle(file), Handle(folder), Widen(name))) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kFileIsLinkOrFolder));
    return File();
  }
  return file;
}

// May return fewer bytes than asked for, so callers have to look at `got` and call again for more.
bool ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error) {
  OVERLAPPED at = {};
  // On a handle opened for synchronous use, the OVERLAPPED only carries the position. Offset
  // 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  // The length must fit a DWORD, so one call reads at most 0x40000000 bytes, 1 GiB.
  const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(Handle(file), data, part, &read, &at)) {
    // With a position given, reading at or past the end is reported as this error; it is turned
    // into success with 0 bytes.
    if (GetLastError() != ERROR_HANDLE_EOF) {
      *error = LastSystemError("");
      return false;
    }
    read = 0;
  }
  *got = read;
  return true;
}

bool WriteAt(const File& file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD put = 0;
    // A write that succeeds with 0 bytes would leave `size` as it is and loop forever, so it
    // counts as failure.
    if (!WriteFile(Handle(file), bytes, part, &put, &at) || put == 0) {
      *error = LastSystemError("");
      return false;
    }
    bytes += put;
    size -= put;
    offset += put;
  }
  return true;
}

bool Sync(const File& file, SystemError* error) {
  // FlushFileBuffers demands a handle with write access; one from OpenToRead would be refused.
  if (!FlushFileBuffers(Handle(file))) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

// `to` must have been opened with WRITE_DAC, as CreateNewFileIn does; GENERIC_READ on `from` is
// enough to read its list.
bool CopyAccessRights(const File& from, const File& to, SystemError* error) {
  PACL access_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD failed = GetSecurityInfo(Handle(from), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, &access_list, nullptr, &descriptor);
  if (failed != ERROR_SUCCESS) {
    // The security calls return their code instead of setting the last error, so it is put where
    // LastSystemError looks.
    SetLastError(failed);
    *error = LastSystemError("");
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool protected_list = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                              (control & SE_DACL_PROTECTED) != 0;
  // What the original inherits, the copy inherits likewise from the folders
  // above it; what was set on the original itself goes with the copy.
  failed = SetSecurityInfo(
      Handle(to), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | (protected_list ? PROTECTED_DACL_SECURITY_INFORMATION
                                                  : UNPROTECTED_DACL_SECURITY_INFORMATION),
      nullptr, nullptr, access_list, nullptr);
  // `access_list` points into this block, so it is freed only after SetSecurityInfo has used it,
  // and before the test so that both outcomes free it. The list itself must not be freed
  // separately.
  LocalFree(descriptor);
  if (failed != ERROR_SUCCESS) {
    SetLastError(failed);
    *error = LastSystemError("");
    return false;
  }
  return true;
}

// Each move is written through to the disk before MoveFileExW returns.
bool SyncCurrentFolder(SystemError*) { return true; }

bool RemoveFileIn(const File& folder, const std::string& name, SystemError* error) {
  bool elsewhere = false;
  if (!RemoveOwnFile(folder, name, &elsewhere)) {
    *error = elsewhere ? SystemErrorInWords(name, 0, DeskText(Msg::kLinkJunctionOrReparsePoint))
                       : LastSystemError(name);
    return false;
  }
  return true;
}

// True also when nothing of that name is there.
bool RemoveTreeIn(const File& parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  if (path.empty()) {
    *error = LastSystemError(name);
    return false;
  }
  return RemoveTreeAt(path, name, error);
}

bool ListFolder(const File& folder, std::vector<std::string>* names, SystemError* error) {
  const std::wstring path = FinalPath(Handle(folder));
  WIN32_FIND_DATAW found;
  HANDLE search =
      path.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = LastSystemError("");
    return false;
  }
  // Cleared only once the search has begun, so a folder that cannot be opened leaves `names` as it
  // was. A failure later on leaves a partial list.
  names->clear();
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names->push_back(Narrow(name));
    }
  } while (FindNextFileW(search, &found));
  // FindNextFileW returns false both at the end and on an error; only the code tells them apart,
  // and it must be read before FindClose can change it.
  const bool listed = GetLastError() == ERROR_NO_MORE_FILES;
  if (!listed) {
    *error = LastSystemError("");
  }
  FindClose(search);
  return listed;
}

namespace {

// The room left for this user on the file system of the folder at the final path `path`.
bool FreeSpaceAt(const std::wstring& path, std::uint64_t* bytes, SystemError* error) {
  ULARGE_INTEGER available;
  // An empty path would become "\" and give the room on the current drive, perhaps not the volume
  // asked about.
  if (path.empty() || !GetDiskFreeSpaceExW((path + L"\\").c_str(), &available, nullptr, nullptr)) {
    *error = LastSystemError("");
    return false;
  }
  *bytes = available.QuadPart;
  return true;
}

}  // namespace

bool FreeSpace(const File& folder, std::uint64_t* bytes, SystemError* error) {
  return FreeSpaceAt(FinalPath(Handle(folder)), bytes, error);
}

bool FreeSpaceOfCurrentFolder(std::uint64_t* bytes, SystemError* error) {
  return FreeSpaceAt(FinalFolderPath(L"."), bytes, error);
}

bool StatusOf(const std::string& name, FileStatus* status, SystemError* error) {
  return StatusAt(Widen(name), name, 0, status, error);
}

// Differs from IsPassingHold in leaving out access denied: there it costs only a short wait, while
// here a lasting refusal of rights would be taken for a momentary one.
bool IsHeldForAMoment(const SystemError& error) {
  const auto code = static_cast<DWORD>(error.code);
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_DELETE_PENDING;
}

bool IsPlainFile(const std::string& name, SystemError* why) {
  // Backup semantics lets even a folder be opened, so that IsOwn can refuse it by name instead of
  // the open failing with access denied.
  const File file = Own(CreateRetrying(Widen(name), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      // A name not in use yet passes: nothing stands there that could be a link or a folder.
      return true;
    }
    *why = SystemErrorOf(name, static_cast<int>(code));
    return false;
  }
  return IsOwn(Handle(file), nullptr, name.c_str(), false, name, why);
}

bool IsReadOnlyFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(Widen(name).c_str());
  // A file that is absent or cannot be asked about counts as not read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool StatusOfOpen(const File& file, FileStatus* status, SystemError* error) {
  if (!FromHandleInformation(Handle(file), status)) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

bool StatusIn(const File& folder, const std::string& name, FileStatus* status, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    *error = LastSystemError(name);
    return false;
  }
  // The link itself is described here, where StatusOf follows it.
  return StatusAt(path, name, FILE_FLAG_OPEN_REPARSE_POINT, status, error);
}

bool MoveAside(const std::string& name, const File& folder, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  // Without MOVEFILE_REPLACE_EXISTING, a file of that name already in `folder` makes this fail and
  // is kept.
  if (path.empty() || !MoveRetrying(Widen(name), path, MOVEFILE_WRITE_THROUGH)) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

// The way back from MoveAside: `from` is taken out of `folder` and takes the place of whatever
// file stands at `name`.
bool ReplaceWith(const File& folder, const std::string& from, const std::string& name,
                 SystemError* error) {
  const std::wstring path = PathIn(folder, from);
  if (path.empty() ||
      !MoveRetrying(path, Widen(name), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

// Every other program may read, write, rename or delete the record while a
// write is on; between writes it is not open at all.
std::FILE* OpenRecordToAppend(bool make, SystemError* why) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  Retrying([&] {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the file's end,
    // so lines from two processes do not overwrite each other.
    opened = OpenEntry(kWideRecordName, make, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, kShareAll,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    return opened != INVALID_HANDLE_VALUE;
  });
  File file = CheckedRecord(Own(opened), why);
  if (!file) {
    return nullptr;
  }
  // On success the descriptor takes the handle over, which is why `file` lets go of it below. On
  // failure `file` still owns it and closes it on return.
  const int fd = _open_osfhandle(file.get(), _O_APPEND | _O_TEXT);
  if (fd < 0) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNoRuntimeDescriptor));
    return nullptr;
  }
  // The runtime's descriptor owns the handle now, and the stream the descriptor.
  (void)file.release();
  std::FILE* record = _fdopen(fd, "a");
  if (record == nullptr) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNoRuntimeStream));
    // Closing the descriptor closes the handle beneath it too. On success, the caller's fclose
    // does this for all three.
    _close(fd);
  }
  return record;
}

File OpenRecordToRead(bool* missing, SystemError* why) {
  // The last error is read for `missing` before CheckedRecord makes further calls. `why` is filled
  // even for an absent record, so callers should look at `missing` first.
  File opened = Own(CreateRetrying(kWideRecordName, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT));
  *missing = !opened && GetLastError() == ERROR_FILE_NOT_FOUND;
  return CheckedRecord(std::move(opened), why);
}

bool RecordFactsOf(const File& file, RecordFacts* facts, SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(Handle(file), &information)) {
    *why = LastSystemError(kRecordName);
    return false;
  }
  char identity[64];
  // Padding the two index halves to eight digits keeps different files apart: halves 1 and 23
  // would otherwise read like 12 and 3. Volume 1a2b with halves 1 and 2c gives
  // "1a2b-000000010000002c", and the longest result, 25 characters, fits the buffer.
  std::snprintf(identity, sizeof identity, "%lx-%08lx%08lx", information.dwVolumeSerialNumber,
                information.nFileIndexHigh, information.nFileIndexLow);
  facts->exists = true;
  facts->identity = identity;
  facts->size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  char last = '\n';
  std::size_t got = 0;
  SystemError unread;
  // The size test comes first because 0 - 1 would wrap to a huge offset. For 10 bytes, the byte at
  // offset 9 is read. When it cannot be read, the record counts as ending on a full line and the
  // call still succeeds.
  facts->ends_mid_line = facts->size > 0 &&
                         ReadAt(file, facts->size - 1, &last, 1, &got, &unread) && got == 1 &&
                         last != '\n';
  return true;
}

#include "dblib/library_loader_win32.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "dblib/load_failure.h"
#include "dblib/pe_headers.h"
#include "platform/system_error.h"

const char* const kDatabaseLibraryName = "halvodb.dll";

namespace {

static_assert(kModuleNotFound == ERROR_MOD_NOT_FOUND && kBadExeFormat == ERROR_BAD_EXE_FORMAT,
              "the words must be chosen by the system's own numbers");

const int kToolBits = static_cast<int>(sizeof(void*) * 8);

// Past this, a file is taken as cut off: far larger than any library's
// headers and import table, and little enough to read on a 32-bit desk.
constexpr std::uint64_t kLargestRead = 64 << 20;

// A path held as the tool holds the system's names: in UTF-8, which keeps it
// whole (files/windows_paths_win32.h).
std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::wstring Widen(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The folder of this program, with its final separator; empty with the last
// error set when the system cannot say.
std::wstring OwnFolder() {
  std::wstring path = ReadWholeName(
      [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
  if (!path.empty()) {
    path.erase(path.find_last_of(L"\\/") + 1);
  }
  return path;
}

// The Windows system folder, with its final separator; empty when the system
// cannot say.
std::wstring SystemFolder() {
  std::wstring path = ReadWholeName([](wchar_t* buffer, DWORD size) {
    const UINT length = GetSystemDirectoryW(buffer, size);
    // A folder too long for the buffer gives the size it needs instead.
    return length < size ? length : size;
  });
  if (!path.empty() && path.back() != L'\\') {
    path += L'\\';
  }
  return path;
}

// The folder as the message names it: without its final separator, except
// for a drive's root.
std::string FolderName(std::wstring folder) {
  if (folder.size() > 1 && folder[folder.size() - 2] != L':') {
    folder.pop_back();
  }
  return Narrow(folder);
}

LibraryEntry EntryAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return LibraryEntry::kNothing;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? LibraryEntry::kFolder : LibraryEntry::kFile;
}

// The headers of the file at `path`; none of a file that cannot be read.
PeHeaders ReadPeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return PeHeaders{};
  }
  LARGE_INTEGER size{};
  std::vector<unsigned char> bytes;
  if (GetFileSizeEx(file, &size)) {
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart), kLargestRead)));
  }
  DWORD got = 0;
  if (bytes.empty() ||
      !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
    got = 0;
  }
  CloseHandle(file);
  return ReadPeHeaders(bytes.data(), got);
}

// The facts of a failed load of the library beside the tool: what stands in
// the library's place, and the imports that it and the loader disagree on,
// looked for where the loader looks (the tool's folder, then the system folder).
LoadFailure GatherFacts(DWORD code) {
  LoadFailure failure;
  failure.code = static_cast<int>(code);
  const std::wstring folder = OwnFolder();
  if (folder.empty()) {
    return failure;
  }
  failure.folder = FolderName(folder);
  const std::wstring library = folder + Widen(kDatabaseLibraryName);
  failure.entry = EntryAt(library);
  if (failure.entry != LibraryEntry::kFile) {
    return failure;
  }
  const PeHeaders headers = ReadPeFile(library);
  failure.library_bits = headers.bits;
  const std::wstring system = SystemFolder();
  failure.imports = SortImports(
      headers.imports,
      [&folder, &system](const std::string& name) -> std::optional<int> {
        const std::wstring wide = Widen(name);
        for (const std::wstring& place : {folder, system}) {
          if (!place.empty() && EntryAt(place + wide) == LibraryEntry::kFile) {
            return ReadPeFile(place + wide).bits;
          }
        }
        return std::nullopt;
      },
      kToolBits);
  return failure;
}

// The system's words, with the file that some name as an insert ("%1 is not
// a valid Win32 application"), which are not expanded, filled in.
std::string SystemWords(int code) {
  std::string text = SystemErrorText(code);
  const std::size_t insert = text.find("%1");
  if (insert != std::string::npos) {
    text.replace(insert, 2, kDatabaseLibraryName);
  }
  return text;
}

SystemError LoadError(DWORD code) {
  return SystemErrorInWords("", static_cast<int>(code),
                            LoadFailureWords(GatherFacts(code), kDatabaseLibraryName, kToolBits,
                                             SystemWords(static_cast<int>(code))));
}

// Held from the load to the process's end, for what the record says of it.
LibraryFile g_library_file;

// Shared for reading alone: while it is open nobody can write, rename or
// delete the file under its name, so the loader, which looks in the tool's
// folder first, loads the bytes read through it.
HANDLE OpenUnchangeable(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

void KeepLibraryFile(const std::wstring& path, HANDLE file) {
  g_library_file = LibraryFile{Narrow(path), file == INVALID_HANDLE_VALUE
                                                 ? File()
                                                 : File(reinterpret_cast<File::Native>(file))};
}

// Keeps the file of `library`: `held`, the one opened in the tool's folder
// before the load, when the loader took that one; otherwise (the system
// folder's) the file under the module's name, opened once loaded.
void KeepLoadedFile(HMODULE library, const std::wstring& beside, HANDLE held) {
  const std::wstring loaded = ReadWholeName(
      [library](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(library, buffer, size); });
  if (loaded.empty()) {
    KeepLibraryFile(beside, held);
    return;
  }
  if (held != INVALID_HANDLE_VALUE) {
    HANDLE named = CreateFileW(loaded.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool same = named != INVALID_HANDLE_VALUE && SameFile(held, named);
    if (named != INVALID_HANDLE_VALUE) {
      CloseHandle(named);
    }
    if (same) {
      KeepLibraryFile(loaded, held);
      return;
    }
    CloseHandle(held);
  }
  HANDLE file = OpenUnchangeable(loaded);
  if (file == INVALID_HANDLE_VALUE) {
    file = CreateFileW(loaded.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  KeepLibraryFile(loaded, file);
}

}  // namespace

std::wstring ReadWholeName(const std::function<DWORD(wchar_t* buffer, DWORD size)>& read) {
  // 32767 characters and the terminating NUL.
  constexpr DWORD kLongestPath = 32768;
  for (DWORD size = MAX_PATH;; size = size * 2 < kLongestPath ? size * 2 : kLongestPath) {
    std::wstring name(size, L'\0');
    const DWORD length = read(name.data(), size);
    if (length == 0) {
      return std::wstring();
    }
    if (length < size) {
      name.resize(length);
      return name;
    }
    if (size == kLongestPath) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return std::wstring();
    }
  }
}

HMODULE LoadDatabaseLibraryFromOwnFolder() {
  const std::wstring folder = OwnFolder();
  if (folder.empty()) {
    return nullptr;
  }
  SetDllDirectoryW(L"");
  return LoadLibraryExW((folder + Widen(kDatabaseLibraryName)).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The file in the tool's folder is opened before the load and kept open for
// what the run record says of it, so that it is the file the loader takes.
CreateDbFn LoadDatabaseFactory(SystemError* error) {
  const std::wstring folder = OwnFolder();
  const std::wstring beside =
      folder.empty() ? std::wstring() : folder + Widen(kDatabaseLibraryName);
  HANDLE held = beside.empty() ? INVALID_HANDLE_VALUE : OpenUnchangeable(beside);
  HMODULE library = LoadLibraryExA(kDatabaseLibraryName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // Windows 7 without its 2011 loader update refuses the flag.
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadDatabaseLibraryFromOwnFolder();
  }
  if (library == nullptr) {
    *error = LoadError(GetLastError());
    if (held != INVALID_HANDLE_VALUE) {
      KeepLibraryFile(beside, held);
    }
    return nullptr;
  }
  KeepLoadedFile(library, beside, held);
  FARPROC factory = GetProcAddress(library, kFactoryName);
  if (factory == nullptr) {
    const DWORD code = GetLastError();
    const DeskText said = DeskText(
        Msg::kNoExport, {{"factory", kFactoryName}, {"said", SystemWords(static_cast<int>(code))}});
    *error = SystemErrorInWords("", static_cast<int>(code),
                                NoFactoryWords(said, kDatabaseLibraryName, "dbupgrade.exe"));
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(reinterpret_cast<void*>(factory));
}

const LibraryFile& LoadedLibraryFile() { return g_library_file; }

#include "dblib/library_loader_win32.h"

#include <cstdio>
#include <memory>
#include <string>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

const char* const kDatabaseLibraryName = "halvodb.dll";

namespace {

constexpr wchar_t kDatabaseLibraryNameW[] = L"halvodb.dll";

std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = "error " + std::to_string(code);
  if (length != 0 && text != nullptr) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
      --length;
    }
    result.assign(text, length);
    // Some texts name the file as an insert, such as "%1 is not a valid
    // Win32 application."; inserts are not expanded, so fill in this one.
    const std::size_t insert = result.find("%1");
    if (insert != std::string::npos) {
      result.replace(insert, 2, kDatabaseLibraryName);
    }
    result += " (error " + std::to_string(code) + ")";
  }
  LocalFree(text);
  return result;
}

// The folder of this program, with its final separator; empty with the last
// error set when the system cannot say. A name longer than the buffer comes
// back cut short, so the buffer grows until the whole name fits; no Windows
// path is longer than 32767 characters.
std::wstring OwnFolder() {
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) {
      return std::wstring();
    }
    if (length < size) {
      path.resize(length);
      path.erase(path.find_last_of(L"\\/") + 1);
      return path;
    }
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return std::wstring();
}

// The folder as the message names it, in the system's code page like the
// rest of the line: without its final separator, except for a drive's root.
std::string FolderName(std::wstring folder) {
  if (folder.size() > 1 && folder[folder.size() - 2] != L':') {
    folder.pop_back();
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string name(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()), name.data(), size,
                      nullptr, nullptr);
  return name;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The bitness of the machine that a PE file's header names, or 0 for a file
// that is no library of either bitness.
int LibraryBits(const std::wstring& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), std::fclose);
  IMAGE_DOS_HEADER dos{};
  if (file == nullptr || std::fread(&dos, sizeof dos, 1, file.get()) != 1 ||
      dos.e_magic != IMAGE_DOS_SIGNATURE) {
    return 0;
  }
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  if (dos.e_lfanew < 0 || std::fseek(file.get(), dos.e_lfanew, SEEK_SET) != 0 ||
      std::fread(&signature, sizeof signature, 1, file.get()) != 1 ||
      signature != IMAGE_NT_SIGNATURE || std::fread(&header, sizeof header, 1, file.get()) != 1) {
    return 0;
  }
  switch (header.Machine) {
    case IMAGE_FILE_MACHINE_I386:
      return 32;
    case IMAGE_FILE_MACHINE_AMD64:
      return 64;
    default:
      return 0;
  }
}

// Why the library did not load, in words that tell the desk what to do where
// the system's own text would mislead: a missing dependency reads like a
// missing halvodb.dll, and a library of the other bitness like a broken file.
std::string LoadFailureText(DWORD code) {
  const std::string suffix = " (error " + std::to_string(code) + ")";
  if (code == ERROR_MOD_NOT_FOUND) {
    const std::wstring folder = OwnFolder();
    if (folder.empty()) {
      return SystemErrorText(code);
    }
    if (!IsFile(folder + kDatabaseLibraryNameW)) {
      return "it is not in the tool's folder " + FolderName(folder) +
             ": put dbupgrade.exe in the client's folder, beside its halvodb.dll" + suffix;
    }
    return "it is in the tool's folder " + FolderName(folder) +
           " but needs another DLL that cannot be found: put dbupgrade.exe in the client's own"
           " folder, with the DLLs that came with halvodb.dll" + suffix;
  }
  if (code == ERROR_BAD_EXE_FORMAT) {
    const std::wstring folder = OwnFolder();
    const int library_bits = folder.empty() ? 0 : LibraryBits(folder + kDatabaseLibraryNameW);
    const int tool_bits = static_cast<int>(sizeof(void*) * 8);
    if (library_bits != 0 && library_bits != tool_bits) {
      const std::string library = std::to_string(library_bits) + "-bit";
      return "halvodb.dll is a " + library + " library and this dbupgrade.exe is " +
             std::to_string(tool_bits) + "-bit: use the " + library + " build" + suffix;
    }
  }
  return SystemErrorText(code);
}

}  // namespace

HMODULE LoadDatabaseLibraryFromOwnFolder() {
  const std::wstring folder = OwnFolder();
  if (folder.empty()) {
    return nullptr;
  }
  SetDllDirectoryW(L"");
  return LoadLibraryExW((folder + kDatabaseLibraryNameW).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

CreateDbFn LoadDatabaseFactory(std::string* error) {
  HMODULE library =
      LoadLibraryExA(kDatabaseLibraryName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // Windows 7 without its 2011 loader update refuses the flag.
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadDatabaseLibraryFromOwnFolder();
  }
  if (library == nullptr) {
    *error = LoadFailureText(GetLastError());
    return nullptr;
  }
  FARPROC factory = GetProcAddress(library, kFactoryName);
  if (factory == nullptr) {
    *error = "no export " + std::string(kFactoryName) + ": " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(reinterpret_cast<void*>(factory));
}

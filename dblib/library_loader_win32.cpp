#include "dblib/library_loader_win32.h"

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

const char* const kDatabaseLibraryName = "halvodb.dll";

namespace {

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

}  // namespace

HMODULE LoadDatabaseLibraryFromOwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return nullptr;
  }
  std::wstring folder(path, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  SetDllDirectoryW(L"");
  return LoadLibraryExW((folder + L"halvodb.dll").c_str(), nullptr,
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
    *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  FARPROC factory = GetProcAddress(library, kFactoryName);
  if (factory == nullptr) {
    *error = "no export " + std::string(kFactoryName) + ": " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(reinterpret_cast<void*>(factory));
}

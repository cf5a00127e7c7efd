#include <windows.h>
// tlhelp32.h needs windows.h before it.
#include <tlhelp32.h>

#include <map>

#include "files/windows_paths_win32.h"
#include "in_use/in_use.h"

namespace {

std::wstring ImagePath(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
    return std::wstring();
  }
  path.resize(size);
  return path;
}

// The client: each process whose executable lies in the current folder. This
// process and other copies of this program (which wait on the run's guard)
// are not the client, though the tool sits beside it.
std::vector<Program> ClientsRunningHere() {
  std::vector<Program> clients;
  const std::wstring here = FinalFolderPath(L".");
  const std::wstring own_image = ImagePath(GetCurrentProcess());
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (here.empty() || snapshot == INVALID_HANDLE_VALUE) {
    if (snapshot != INVALID_HANDLE_VALUE) {
      CloseHandle(snapshot);
    }
    return clients;
  }
  // Many processes run from one folder; each is resolved once.
  std::map<std::wstring, bool> folder_is_here;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    const DWORD pid = entry.th32ProcessID;
    if (pid == 0 || pid == GetCurrentProcessId()) {
      continue;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
      continue;
    }
    const std::wstring image = ImagePath(process);
    CloseHandle(process);
    const std::size_t slash = image.find_last_of(L'\\');
    if (slash == std::wstring::npos || SamePath(image, own_image)) {
      continue;
    }
    const std::wstring folder = image.substr(0, slash + 1);
    auto known = folder_is_here.find(folder);
    if (known == folder_is_here.end()) {
      known = folder_is_here.emplace(folder, SamePath(FinalFolderPath(folder), here)).first;
    }
    if (known->second) {
      clients.push_back(Program{static_cast<long>(pid), Narrow(entry.szExeFile)});
    }
  }
  CloseHandle(snapshot);
  return clients;
}

bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace

// An open that asks for no data access is not checked against other handles:
// the look asks to read and shares nothing, and so fails with a sharing
// violation while any other handle reads or writes the file.
std::vector<FileUse> LookForUse(const std::vector<std::string>& names) {
  std::vector<FileUse> uses(names.size());
  bool any_in_use = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    FileUse& use = uses[i];
    use.name = names[i];
    const std::wstring wide = Widen(names[i]);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (!IsMissing(code)) {
        use.failed = true;
        use.failure = SystemErrorOf(names[i], static_cast<int>(code));
      }
      continue;
    }
    use.exists = true;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      continue;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) {
      use.in_use = true;
      any_in_use = true;
    } else if (IsMissing(code)) {
      use.exists = false;
    } else {
      use.failed = true;
      use.failure = SystemErrorOf(names[i], static_cast<int>(code));
    }
  }
  if (any_in_use) {
    const std::vector<Program> clients = ClientsRunningHere();
    for (FileUse& use : uses) {
      if (use.in_use) {
        use.programs = clients;
      }
    }
  }
  return uses;
}

#include <windows.h>
// tlhelp32.h needs windows.h before it.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>

#include "platform/started_from_explorer.h"

namespace {

// The handle of standard input when it is a console's, else null.
HANDLE ConsoleInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)
             ? input
             : nullptr;
}

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.pop_back();
  return narrow;
}

std::uint64_t CreationTime(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    return 0;
  }
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// The file name of the process that started this one; "" when it has ended,
// since a process started later may have been given its number.
std::string ParentName() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return std::string();
  }
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  std::string name;
  entry.dwSize = sizeof entry;
  for (BOOL more = parent != 0 && Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      name = Utf8(entry.szExeFile);
      break;
    }
  }
  CloseHandle(snapshot);
  HANDLE process =
      name.empty() ? nullptr : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
  if (process == nullptr) {
    return std::string();
  }
  const std::uint64_t parent_created = CreationTime(process);
  CloseHandle(process);
  const std::uint64_t created = CreationTime(GetCurrentProcess());
  return parent_created != 0 && created != 0 && parent_created <= created ? name : std::string();
}

// USER32 is asked only here, at the end of a run that has every other sign of
// a double click: loading it for every run would map it and its graphics
// with it for nothing. A known DLL, it is always the system's own.
bool ConsoleWindowShown() {
  HWND window = GetConsoleWindow();
  if (window == nullptr) {
    return false;
  }
  HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows 7 without its 2011 loader update refuses the flag.
  if (user32 == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    user32 = LoadLibraryW(L"user32.dll");
  }
  if (user32 == nullptr) {
    return false;
  }
  using IsWindowVisibleFn = BOOL(WINAPI*)(HWND);
  const auto is_visible = reinterpret_cast<IsWindowVisibleFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "IsWindowVisible")));
  return is_visible != nullptr && is_visible(window);
}

// Keys that are pressed with others, or by a user coming back to the window.
bool CountsAsAKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

}  // namespace

ConsoleStart ThisProcessConsoleStart() {
  ConsoleStart start;
  start.input_is_console = ConsoleInput() != nullptr;
  if (!start.input_is_console) {
    return start;
  }
  DWORD processes[2];
  start.console_processes = GetConsoleProcessList(processes, 2);
  if (start.console_processes != 1) {
    return start;
  }
  start.parent_name = ParentName();
  ConsoleStart shown = start;
  shown.window_visible = true;
  if (WaitsForAKeyAtTheEnd(shown)) {
    start.window_visible = ConsoleWindowShown();
  }
  return start;
}

KeyWait WaitForAKey(std::chrono::milliseconds timeout) {
  HANDLE input = ConsoleInput();
  DWORD mode = 0;
  if (input == nullptr || !GetConsoleMode(input, &mode)) {
    return KeyWait::kFailed;
  }
  FlushConsoleInputBuffer(input);
  // Each key as it is pressed, Ctrl+C among them rather than as a stop
  // request; set after the flush, so that a key written once it shows
  // counts.
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                   ENABLE_ECHO_INPUT));
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
  KeyWait result = KeyWait::kGaveUp;
  for (ULONGLONG now = GetTickCount64(); now < deadline && result == KeyWait::kGaveUp;
       now = GetTickCount64()) {
    const DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
    const DWORD waited = WaitForSingleObject(input, left);
    if (waited == WAIT_TIMEOUT) {
      break;
    }
    INPUT_RECORD records[16];
    DWORD read = 0;
    if (waited != WAIT_OBJECT_0 || !ReadConsoleInputW(input, records, 16, &read)) {
      result = KeyWait::kFailed;
      break;
    }
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
          CountsAsAKey(records[i].Event.KeyEvent.wVirtualKeyCode)) {
        result = KeyWait::kKey;
      }
    }
  }
  SetConsoleMode(input, mode);
  return result;
}

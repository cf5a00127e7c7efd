// Starts a program as Explorer's double click does, built as explorer.exe so
// that the program finds its parent named so, or in the other ways that must
// never make it wait, then does what the test says on standard input and says
// what it saw on standard output, a line each:
//   explorer.exe <console> <program> [<argument>...]
// <console>: "own", a console window of its own, shown (a double click);
// "hidden", one of its own that is hidden (a scheduled task, a deployment
// agent); "redirected", one of its own with standard input, output and
// error on the null device; "shared", this program's own console window,
// which the program shares.
// With "own" this program makes the console window, starts the program in it
// and leaves it before the program runs a single instruction: the console is
// the program's alone, as a double click's is, and this program still holds
// its input and its screen, to watch and type into without being attached.
// Once started it says "started", then reads commands, a line each:
//   "watch": waits until the program waits for a key (its console's input
//   then reads keys one at a time), then says "waiting" (or "not waiting"
//   when it ended first) and "screen <the console's text>";
//   "key" or "shift": writes a key, A or Shift alone, into the console;
//   "end": says "exit <status>" once the program ends, and ends itself.
// A program still running two minutes on is ended, and "still running" said.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The test's pipes, kept before a console of this program's own takes the
// standard handles' place.
HANDLE g_in = INVALID_HANDLE_VALUE;
HANDLE g_out = INVALID_HANDLE_VALUE;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(g_out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

// The console's text up to its cursor, its rows one after the other as they
// stand (a long line wraps onto the next row), without the blanks after it.
std::string Screen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output, &info)) {
    return "unreadable";
  }
  std::wstring screen;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output, line.data(), static_cast<DWORD>(line.size()), COORD{0, row},
                                &read);
    line.resize(read);
    screen += line;
  }
  screen.erase(screen.find_last_not_of(L' ') + 1);
  return Utf8(screen);
}

void WriteKey(HANDLE input, WORD key, wchar_t character) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = key;
    records[i].Event.KeyEvent.uChar.UnicodeChar = character;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

// Waits, up to a minute, for the program's console to read keys one at a
// time, as a wait for a key sets it.
bool WaitsForAKey(HANDLE program, HANDLE input) {
  for (int tries = 0; tries < 6000; ++tries) {
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) && (mode & ENABLE_PROCESSED_INPUT) == 0) {
      return true;
    }
    if (WaitForSingleObject(program, 10) != WAIT_TIMEOUT) {
      return false;
    }
  }
  return false;
}

void SayItsEnd(HANDLE program) {
  if (WaitForSingleObject(program, 120000) == WAIT_TIMEOUT) {
    Say("still running");
    TerminateProcess(program, 99);
    return;
  }
  DWORD status = 0;
  GetExitCodeProcess(program, &status);
  Say("exit " + std::to_string(status));
}

std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 2; i < argc; ++i) {
    line += std::string(i == 2 ? "" : " ") + "\"" + argv[i] + "\"";
  }
  return line;
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string Command() {
  std::string command;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(g_in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    if (c != '\r') {
      command += c;
    }
  }
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  g_in = GetStdHandle(STD_INPUT_HANDLE);
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (argc < 3) {
    Say("usage: explorer.exe own|hidden|redirected|shared <program> [<argument>...]");
    return 2;
  }
  const std::string console = argv[1];
  STARTUPINFOA start{};
  start.cb = sizeof start;
  DWORD flags = CREATE_NEW_CONSOLE;
  BOOL inherit = FALSE;
  HANDLE null_device = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  if (console == "own" || console == "shared") {
    FreeConsole();
    if (!AllocConsole()) {
      Say("no console window: error " + std::to_string(GetLastError()));
      return 2;
    }
    input = OpenConsole(L"CONIN$");
    output = OpenConsole(L"CONOUT$");
    flags = CREATE_SUSPENDED;
  } else if (console == "hidden") {
    start.dwFlags = STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_HIDE;
  } else if (console == "redirected") {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    null_device =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = start.hStdOutput = start.hStdError = null_device;
    inherit = TRUE;
  } else {
    Say("no such console: " + console);
    return 2;
  }
  std::string line = CommandLine(argc, argv);
  PROCESS_INFORMATION program{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                      &start, &program)) {
    Say("cannot start it: error " + std::to_string(GetLastError()));
    return 2;
  }
  if (console == "own") {
    FreeConsole();
  }
  if ((flags & CREATE_SUSPENDED) != 0) {
    ResumeThread(program.hThread);
  }
  Say("started");
  for (std::string command = Command(); !command.empty(); command = Command()) {
    if (command == "watch") {
      Say(WaitsForAKey(program.hProcess, input) ? "waiting" : "not waiting");
      Say("screen " + Screen(output));
    } else if (command == "key") {
      WriteKey(input, 'A', L'a');
    } else if (command == "shift") {
      WriteKey(input, VK_SHIFT, L'\0');
    } else if (command == "end") {
      break;
    } else {
      Say("no such command: " + command);
    }
  }
  SayItsEnd(program.hProcess);
  if (null_device != INVALID_HANDLE_VALUE) {
    CloseHandle(null_device);
  }
  return 0;
}

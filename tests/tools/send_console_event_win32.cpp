// Sends a process the console's end, as the system does when the console
// window is closed, the user logs off or the system shuts down: a thread of
// that process's own that runs the console's control routine with the
// event, which is how the handlers of a program are called. No program can
// ask for these events otherwise. Prints "sent" once the thread is made.
//   send_console_event PID close|logoff|shutdown
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A message that standard error does not take is lost; the exit status still
// tells the failure.
int main(int argc, char** argv) {
  if (argc != 3) {
    static_cast<void>(
        std::fprintf(stderr, "usage: send_console_event PID close|logoff|shutdown\n"));
    return 2;
  }
  const DWORD event = std::strcmp(argv[2], "close") == 0    ? CTRL_CLOSE_EVENT
                      : std::strcmp(argv[2], "logoff") == 0 ? CTRL_LOGOFF_EVENT
                                                            : CTRL_SHUTDOWN_EVENT;
  // The system's DLLs lie at one address in every process of a session.
  HMODULE base = GetModuleHandleW(L"kernelbase.dll");
  FARPROC routine = base != nullptr ? GetProcAddress(base, "CtrlRoutine") : nullptr;
  if (routine == nullptr) {
    routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
  }
  if (routine == nullptr) {
    static_cast<void>(
        std::fprintf(stderr, "send_console_event: no CtrlRoutine (error %lu)\n", GetLastError()));
    return 1;
  }
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                   PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, pid);
  if (process == nullptr) {
    static_cast<void>(std::fprintf(
        stderr, "send_console_event: cannot open process %lu (error %lu)\n", pid, GetLastError()));
    return 1;
  }
  LPTHREAD_START_ROUTINE start;
  static_assert(sizeof start == sizeof routine, "a routine's address fits a thread's start");
  std::memcpy(&start, &routine, sizeof start);
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0, start,
                         reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) {
    static_cast<void>(std::fprintf(
        stderr, "send_console_event: cannot start the routine (error %lu)\n", GetLastError()));
    return 1;
  }
  // Whoever waits for the word would wait for ever without it.
  if (std::printf("sent\n") < 0 || std::fflush(stdout) != 0) {
    return 2;
  }
  CloseHandle(thread);
  CloseHandle(process);
  return 0;
}

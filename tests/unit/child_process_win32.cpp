/*
 * Runs a helper program on Windows with its standard input and output on anonymous pipes. The
 * constructor makes both pipes, starts the process and stores the handles as integers, with -1 for
 * none; ReadLine and WriteLine go through them. Wait closes the input so that a child reading to
 * its end can finish, then blocks until the process ends and keeps its exit code for later calls.
 * The destructor calls Wait first, because Wait still needs the process handle.
 */
#include <windows.h>

#include "tests/unit/child_process.h"

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring Widen(const std::string& text) {
  const int length = static_cast<int>(text.size());
  // The first call only measures; the second fills the buffer. Empty text measures 0 and gives an
  // empty string.
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
  return wide;
}

// A pipe whose one end the child inherits.
bool InheritedPipe(HANDLE* read_end, HANDLE* write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read_end, write_end, &inherit, 0)) {
    return false;
  }
  // CreatePipe made both ends inheritable, so the parent's end is taken out again. If the child
  // inherited the write end of its own input, it would never read an end of file there.
  SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

std::string HelperProgram(const std::string& name) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  // Room for four bytes per wide character, plus one so that the buffer is never empty.
  std::string path(self.size() * 4 + 1, '\0');
  const int size =
      WideCharToMultiByte(CP_ACP, 0, self.data(), static_cast<int>(self.size()), path.data(),
                          static_cast<int>(path.size()), nullptr, nullptr);
  path.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return path.substr(0, path.rfind('\\') + 1) + name + ".exe";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  HANDLE in_read;
  HANDLE in_write;
  HANDLE out_read;
  HANDLE out_write;
  if (!InheritedPipe(&in_read, &in_write, true)) {
    return;
  }
  if (!InheritedPipe(&out_read, &out_write, false)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return;
  }
  std::wstring command_line = L"\"" + Widen(program) + L"\"";
  for (const std::string& argument : arguments) {
    command_line += L" \"" + Widen(argument) + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = out_write;
  PROCESS_INFORMATION started = {};
  const std::wstring application = Widen(program);
  // CreateProcessW may write into the command line, so it gets a mutable buffer. Inheritance must
  // be on for the three standard handles to reach the child.
  const BOOL ok = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                 0, nullptr, nullptr, &startup, &started);
  // The child has its own copies of these ends; with out_write still open here, ReadLine would
  // wait for ever after the child ended.
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!ok) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    return;
  }
  CloseHandle(started.hThread);
  input_ = FromHandle(in_write);
  output_ = FromHandle(out_read);
  process_ = FromHandle(started.hProcess);
  pid_ = static_cast<long>(started.dwProcessId);
}

ChildProcess::~ChildProcess() {
  Wait();
  if (output_ != -1) {
    CloseHandle(AsHandle(output_));
  }
  if (process_ != -1) {
    CloseHandle(AsHandle(process_));
  }
}

// The child's C runtime writes its line ends as CR LF.
std::string ChildProcess::ReadLine() {
  std::string line;
  char c;
  DWORD got = 0;
  while (output_ != -1 && ReadFile(AsHandle(output_), &c, 1, &got, nullptr) && got == 1 &&
         c != '\n') {
    if (c != '\r') {
      line += c;
    }
  }
  return line;
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string bytes = line + "\n";
  DWORD put = 0;
  if (input_ != -1) {
    WriteFile(AsHandle(input_), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  }
}

int ChildProcess::Wait() {
  if (waited_ || pid_ < 0) {
    return exit_status_;
  }
  waited_ = true;
  if (input_ != -1) {
    CloseHandle(AsHandle(input_));
    input_ = -1;
  }
  WaitForSingleObject(AsHandle(process_), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(AsHandle(process_), &code);
  exit_status_ = static_cast<int>(code);
  return exit_status_;
}

// Serves the named pipe on which the testing library of a Windows build
// talks to its test (halvodb/test_signal_win32.cpp), and relays it to this
// program's standard streams, which the test holds: what the library writes
// goes to standard output, what the test writes to standard input goes to the
// library, and the end of standard input disconnects the library, which then
// goes on from every wait. Prints "ready" once the pipe can be opened; ends
// when the library's end is closed, by the tool's end or its kill.
//   signal_relay PIPE_NAME
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <thread>

namespace {

// Waits for an overlapped operation on the pipe; false when it failed.
bool Finish(HANDLE pipe, OVERLAPPED* overlapped, BOOL started, DWORD* done) {
  if (!started && GetLastError() != ERROR_IO_PENDING) {
    return false;
  }
  return GetOverlappedResult(pipe, overlapped, done, TRUE) != 0;
}

class Overlapped {
 public:
  Overlapped() { state_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(state_.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  OVERLAPPED* get() { return &state_; }

 private:
  OVERLAPPED state_ = {};
};

bool Connect(HANDLE pipe) {
  Overlapped overlapped;
  DWORD unused = 0;
  if (ConnectNamedPipe(pipe, overlapped.get())) {
    return true;
  }
  switch (GetLastError()) {
    case ERROR_PIPE_CONNECTED:
      return true;
    case ERROR_IO_PENDING:
      return GetOverlappedResult(pipe, overlapped.get(), &unused, TRUE) != 0;
    default:
      return false;
  }
}

void FeedTheLibrary(HANDLE pipe) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  Overlapped overlapped;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD written = 0;
    if (!Finish(pipe, overlapped.get(), WriteFile(pipe, buffer, got, nullptr, overlapped.get()),
                &written)) {
      break;
    }
  }
  CancelIoEx(pipe, nullptr);
  DisconnectNamedPipe(pipe);
}

}  // namespace

// A message that standard error does not take is lost; the exit status still
// tells the failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: signal_relay PIPE_NAME\n"));
    return 2;
  }
  const HANDLE pipe = CreateNamedPipeA(
      argv[1], PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
      0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    static_cast<void>(std::fprintf(stderr, "signal_relay: cannot make %s (error %lu)\n", argv[1],
                                   GetLastError()));
    return 1;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // the library's lines pass as they are
  // Whoever waits for the word would wait for ever without it.
  if (std::printf("ready\n") < 0 || std::fflush(stdout) != 0) {
    return 2;
  }
  // The test may end before the library ever connects: the end of its input
  // ends the wait for the connection too.
  std::thread(FeedTheLibrary, pipe).detach();
  if (!Connect(pipe)) {
    return 0;
  }
  Overlapped overlapped;
  DWORD done = 0;
  char buffer[256];
  while (Finish(pipe, overlapped.get(),
                ReadFile(pipe, buffer, sizeof buffer, nullptr, overlapped.get()), &done)) {
    // A reader gone takes nothing more: the relay ends.
    if (std::fwrite(buffer, 1, done, stdout) != done || std::fflush(stdout) != 0) {
      return 1;
    }
  }
  return 0;
}

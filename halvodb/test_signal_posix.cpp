// HALVODB_TEST_SIGNAL_FD: a socket, inherited from the test, on which the
// lines are written and the test's word is read.
#include <errno.h>
#include <unistd.h>

#include <cstdlib>

#include "halvodb/test_signal.h"

namespace {

int SignalFd() {
  const char* value = std::getenv("HALVODB_TEST_SIGNAL_FD");
  return value != nullptr && *value != '\0' ? std::atoi(value) : -1;
}

}  // namespace

void SignalTest(const std::string& line) {
  const int fd = SignalFd();
  if (fd >= 0 && write(fd, line.data(), line.size()) < 0) {
    std::abort();  // the test waits for this line: failing silently would hang it
  }
}

void AwaitTest() {
  char answer;
  const int fd = SignalFd();
  while (read(fd, &answer, 1) < 0 && errno == EINTR) {
  }
}

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/standard_streams.h"

// open() takes the lowest free number, so each closed stream gets its own.
void OpenClosedStandardStreams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      const int null_device = open("/dev/null", O_RDWR);
      if (null_device >= 0 && null_device != stream) {
        dup2(null_device, stream);
        close(null_device);
      }
    }
  }
}

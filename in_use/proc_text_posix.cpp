/*
 * Reads whole files with POSIX calls: ReadProcText does the reading, ProcText keeps the text but
 * drops the verdict, and ProgramName cuts comm at its first line feed.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "in_use/proc_text.h"

bool ReadProcText(const char* path, std::string* text) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  char buffer[16384];
  ssize_t got;
  while ((got = read(file, buffer, sizeof buffer)) != 0) {
    // A read interrupted by a signal (EINTR) fits neither test, so the loop tries it again.
    if (got < 0 && errno != EINTR) {
      // close may overwrite errno, and the caller needs the error of read.
      const int error = errno;
      close(file);
      errno = error;
      return false;
    }
    if (got > 0) {
      text->append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(file);
  return true;
}

std::string ProcText(const std::string& path) {
  std::string text;
  ReadProcText(path.c_str(), &text);
  return text;
}

std::string ProgramName(long pid) {
  std::string name = ProcText("/proc/" + std::to_string(pid) + "/comm");
  const std::size_t end = name.find('\n');
  return end == std::string::npos ? name : name.substr(0, end);
}

#include "runner/report.h"

#include <cerrno>
#include <cstdarg>

namespace {

std::FILE* g_copy = nullptr;
ReportCopyFailed g_on_copy_failure = nullptr;

}  // namespace

void SetReportCopy(std::FILE* copy, ReportCopyFailed on_failure) {
  g_copy = copy;
  g_on_copy_failure = on_failure;
}

// Formatted twice, not into a buffer: a message may hold a product version of
// tens of megabytes, read under a memory limit.
void Report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy_args;
  va_copy(copy_args, args);
  std::vfprintf(stdout, format, args);
  va_end(args);
  if (g_copy != nullptr) {
    errno = 0;
    if (std::vfprintf(g_copy, format, copy_args) < 0 || std::fflush(g_copy) != 0) {
      const int error = errno;
      g_copy = nullptr;
      if (g_on_copy_failure != nullptr) {
        g_on_copy_failure(error);
      }
    }
  }
  va_end(copy_args);
}

#include "runner/report.h"

namespace {

ReportCopy g_copy = nullptr;

}  // namespace

void SetReportCopy(ReportCopy copy) { g_copy = copy; }

void FlushReport() {
  // Dropped as Report drops a failed write.
  static_cast<void>(std::fflush(stdout));
}

void Report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy_args;
  va_copy(copy_args, args);
  // Output that nobody reads never stops the run: the record has the message.
  static_cast<void>(std::vfprintf(stdout, format, args));
  va_end(args);
  if (g_copy != nullptr) {
    g_copy(format, copy_args);
  }
  va_end(copy_args);
}

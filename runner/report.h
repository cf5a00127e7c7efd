// Every message of a run goes out through Report: on standard output as
// printf puts it (buffered as ever), and the same bytes into the run record
// when the driver has given it one.
#ifndef DBUPGRADE_RUNNER_REPORT_H_
#define DBUPGRADE_RUNNER_REPORT_H_

#include <cstdio>

#if defined(__GNUC__)
#define DBUPGRADE_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define DBUPGRADE_PRINTF_FORMAT(format_index, first_arg)
#endif

// Prints the message; a copy, when set, gets the same bytes and is flushed,
// so that a run cut short leaves its record up to the cut.
void Report(const char* format, ...) DBUPGRADE_PRINTF_FORMAT(1, 2);

// Called once when a write to the copy fails, with errno of the failure;
// the copy is dropped first and the run goes on.
using ReportCopyFailed = void (*)(int error);

// Sets the stream that gets a copy of every message, or none (null). The
// driver owns the stream.
void SetReportCopy(std::FILE* copy, ReportCopyFailed on_failure);

#endif  // DBUPGRADE_RUNNER_REPORT_H_

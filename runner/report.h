// Every message of a run goes out through Report: on standard output as
// printf puts it (buffered as ever), and the same bytes into the run record
// through the copy that the record gives.
#ifndef DBUPGRADE_RUNNER_REPORT_H_
#define DBUPGRADE_RUNNER_REPORT_H_

#include <cstdarg>
#include <cstdio>

#include "platform/bounded_format.h"

// Prints the message (a failed write is dropped, so a reader gone never ends
// the run), then hands the same format and arguments to the copy,
// when one is set, which formats them a second time: no buffer holds a
// message, which may carry a product version of tens of megabytes read under
// a memory limit.
void Report(const char* format, ...) DBUPGRADE_PRINTF_FORMAT(1, 2);

// Takes a message as vfprintf does, and has it reach its file before it
// returns, so that a run cut short leaves its record up to the cut.
using ReportCopy = void (*)(const char* format, std::va_list args);

// Sets the copy that every message is handed to, or none (null).
void SetReportCopy(ReportCopy copy);

// Writes out what Report has printed and standard output still buffers.
void FlushReport();

#endif  // DBUPGRADE_RUNNER_REPORT_H_

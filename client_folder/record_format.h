// The run record's format, as pure functions that make its lines; the tool
// never reads a record back. The record holds,
// for each run, a header line
//   === dbupgrade <version> <bits>-bit, process <pid>, started <YYYY-MM-DD HH:MM:SS>, command line:
//   <argv joined by blanks, each control byte as \xNN>
// then every byte the run writes to standard output, with the driver's own
// lines about the run (a run before it cut short, a library that cannot be
// used), then
//   === process <pid> ended with exit status <n>
// after one line feed more only when the bytes before did not end with one.
// On Windows every line feed in it is CR LF, as on the console.
#ifndef DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_
#define DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_

#include <ctime>
#include <string>

// "YYYY-MM-DD HH:MM:SS", the local time of `time`; empty when the system
// cannot tell it.
std::string LocalTimeText(std::time_t time);

// A run's header line, with its line feed; `started` is the local time the
// run started, as LocalTimeText gives it.
std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::string& started, int argc, const char* const* argv);

// A run's closing line, with its line feed.
std::string ClosingLine(long process_id, int exit_status);

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_

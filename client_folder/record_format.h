// The run record's format, as pure functions on its bytes. The record holds,
// for each run, a header line
//   === dbupgrade <version> <bits>-bit, process <pid>, started <YYYY-MM-DD HH:MM:SS>, command line:
//   <argv joined by blanks>
// then every byte the run writes to standard output, with the driver's own
// lines about the run (a run before it cut short, a library that cannot be
// used), then
//   === process <pid> ended with exit status <n>
// after one line feed more only when the bytes before did not end with one.
// On Windows every line feed in it is CR LF, as on the console.
#ifndef DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_
#define DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// A run's header line, with its line feed; `started` is the local time the
// run started, null when the system cannot tell it.
std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::tm* started, int argc, const char* const* argv);

// A run's closing line, with its line feed.
std::string ClosingLine(long process_id, int exit_status);

// The last run that a record holds.
struct LastRun {
  enum State {
    kNone,        // no readable record, or no run in it
    kFinished,    // its closing line is there, with exit_status
    kUnfinished,  // no closing line: killed, cut off, or still running
  } state = kNone;
  long process_id = 0;
  std::string started;  // "YYYY-MM-DD HH:MM:SS", local time
  int exit_status = 0;
};

// What a pass over a record's bytes finds.
struct RecordScan {
  LastRun last;
  std::uint64_t size = 0;  // the bytes passed over
  // Where the first run that begins at or past the scanner's `from` starts;
  // size when none does.
  std::uint64_t first_run_from = 0;
};

// Passes over a record's bytes in pieces of any size, keeping only the start
// of each line: a record may hold a run that printed tens of megabytes, read
// under a memory limit.
class RecordScanner {
 public:
  explicit RecordScanner(std::uint64_t from) : from_(from) {}

  // The record's next bytes.
  void Feed(const char* bytes, std::size_t size);

  // What the bytes so far hold, a last line without its line feed included.
  RecordScan Result() const;

 private:
  const std::uint64_t from_;
  LastRun last_;
  std::optional<std::uint64_t> run_from_;
  std::uint64_t size_ = 0;
  std::string line_;  // the start of the line being read
  std::uint64_t line_start_ = 0;
};

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_

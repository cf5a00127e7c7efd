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

// "YYYY-MM-DD HH:MM:SS", the local time of `time`; empty when the system
// cannot tell it.
std::string LocalTimeText(std::time_t time);

// A run's header line, with its line feed; `started` is the local time the
// run started, as LocalTimeText gives it.
std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::string& started, int argc, const char* const* argv);

// A run's closing line, with its line feed.
std::string ClosingLine(long process_id, int exit_status);

// What a pass over a record's bytes finds.
struct RecordScan {
  std::uint64_t size = 0;  // the bytes passed over
  // Where the first run that begins at or past the scanner's `from` starts;
  // size when none does.
  std::uint64_t first_run_from = 0;
};

// Passes over a record's bytes in pieces of any size, keeping only the start
// of each line: a record may hold a run that printed tens of megabytes, read
// under a memory limit. It looks for the runs' headers alone.
class RecordScanner {
 public:
  explicit RecordScanner(std::uint64_t from) : from_(from) {}

  // The record's next bytes.
  void Feed(const char* bytes, std::size_t size);

  // What the bytes so far hold, a last line without its line feed included.
  RecordScan Result() const;

 private:
  void TakeLine();

  const std::uint64_t from_;
  std::optional<std::uint64_t> run_from_;
  std::uint64_t size_ = 0;
  std::string line_;  // the start of the line being read
  std::uint64_t line_start_ = 0;
};

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_FORMAT_H_

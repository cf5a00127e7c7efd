// The run record's format, as pure functions that make its lines; the tool
// never reads a record back. The record holds,
// for each run, a header of two lines
//   === dbupgrade <version> <bits>-bit, process <pid>, started <time>, command line:
//   <argv joined by blanks, each control byte as \xNN>
//   === computer <name>, user <name>, folder <the current folder's full path>
// then every byte the run writes to standard output, with the driver's own
// lines about the run (a run before it cut short, a library that cannot be
// used), and, once the library is loaded, a line naming the file loaded
//   === library <full path>, <size> bytes, file version <a.b.c.d>, SHA-256 <hex>
// ("no file version (<why>)" for one that has none, "... not known
// (<reason>)" for what the system could not tell)
// then, at the run's end, one line for each statement that failed, in the
// order they ran, with the code that the library's Execute returned
//   === failed: <database>, step <n>, statement <k> of its upgrade, Execute returned <code>
// then
//   === process <pid> ended with exit status <n> at <time> after <s.s> s
// after one line feed more only when the bytes before did not end with one.
// Each <time> is local with its offset from UTC, "YYYY-MM-DD HH:MM:SS +HH:MM"
// (clock/shown_time.h).
// Text from the system (names, paths) comes in GBK, as the tool's own lines
// (run_record.cpp converts it), and shows each control byte as \xNN, so
// that each of these lines is one line. On Windows every line feed in the
// record is CR LF, as on the console.
#ifndef DBUPGRADE_RECORD_RECORD_FORMAT_H_
#define DBUPGRADE_RECORD_RECORD_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>

// A run's header line, with its line feed; `started` is the local time the
// run started, as clock/shown_time.h's LocalTimeText gives it.
std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::string& started, int argc, const char* const* argv);

// What the system says of a name or a path: its text, or why it cannot tell.
struct SystemAnswer {
  bool known = false;
  std::string text;  // the system's text; why not, when not known
};

// The header's second line, with its line feed: where the run ran.
std::string DeskLine(const SystemAnswer& computer, const SystemAnswer& user,
                     const SystemAnswer& folder);

// The library as the record names it.
struct LibraryFacts {
  std::string path;   // full, as the system names it
  SystemAnswer size;  // in bytes, as decimal digits
  // Its file version as four numbers; or, when it has none, why (no
  // version resource, a Linux library), which `file_version` then leaves out.
  SystemAnswer file_version;
  std::string no_file_version;
  SystemAnswer sha256;  // as sha256sum prints it
};

// The library's line, with its line feed.
std::string LibraryLine(const LibraryFacts& library);

// A statement that failed: the database, the step it belongs to (a stamp's
// is the version it writes), its number among the statements of that
// database's upgrade, counted from 1, and what Execute returned.
struct FailedStatement {
  std::string database;
  std::int32_t step = 0;
  std::uint64_t statement = 0;
  int code = 0;
};

// The record's line for `failed`, with its line feed.
std::string FailedStatementLine(const FailedStatement& failed);

// A run's closing line, with its line feed: `ended` as LocalTimeText gives
// it, `seconds` since the run started (left out when they do not fit).
std::string ClosingLine(long process_id, int exit_status, const std::string& ended, double seconds);

#endif  // DBUPGRADE_RECORD_RECORD_FORMAT_H_

// The run record as a log (record_format.h says its lines): appended to and
// flushed for each message, the file opened for that write and closed again,
// so that `type`, Notepad and the like read it between writes; never through
// a link (file_layer.h). Kept short at a run's start, under the guard, by
// writing the part it keeps to a new file in the tool's folder and renaming
// that over the record, at the boundaries between runs that the run's state
// recorded. A record that cannot be kept or written is said once; the run
// goes on without it. One record a process, owned here.
#ifndef DBUPGRADE_RECORD_RUN_LOG_H_
#define DBUPGRADE_RECORD_RUN_LOG_H_

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "platform/system_error.h"
#include "run_state/state_format.h"

constexpr std::uint64_t kRecordLimit = 1 << 20;
constexpr std::uint64_t kKeptAfterTrim = std::uint64_t{512} * 1024;

// The new file that a trim writes, in the tool's folder.
constexpr char kTrimmedRecordName[] = "record.new";

// Whether the boundaries that `last` recorded still hold for the record as it
// is: the same file, no shorter than it was left (a run cut short makes it
// longer, past its last boundary).
bool BoundariesHold(const RunState& last, const RecordFacts& record);

// Where a trim of a record of `size` bytes whose runs start at `starts`,
// oldest first, cuts it: at the first run that begins in its last
// kKeptAfterTrim bytes, never past the newest run; 0 (no trim) for a record
// within kRecordLimit.
std::uint64_t TrimPoint(std::uint64_t size, const std::vector<std::uint64_t>& starts);

// The trim's two steps, apart so that what a kill between them leaves can be
// seen: the record's bytes from `from` on are copied into a new file
// kTrimmedRecordName in the tool's folder `folder` (returned; its file closed,
// with why, on a failure), then that file is renamed over the record. Wherever a
// kill falls, it leaves one whole record.
MadeFile CopyKeptPart(const File& folder, std::uint64_t from, SystemError* why);
bool PutKeptPartInPlace(const File& folder, MadeFile kept, SystemError* why);

// Starts this run's part of the record: trims it at the boundaries of the
// run before (`state` carries them in), then appends `header` on a line of
// its own. `state` gets the record's facts and this run's start. Says so
// once when no record can be kept.
void StartRecord(const std::string& header, RunState* state);

// `text` appended to the record while it is kept.
void WriteToRecord(const std::string& text);

// The copy of each message of the run (runner/report.h): formatted into the
// record as printf puts it on standard output.
void CopyToRecord(const char* format, std::va_list args);

// `state` given the record's facts as they are at the run's end, so that the
// next run knows whether its boundaries still hold.
void NoteRecordIn(RunState* state);

// `line` appended on a line of its own, the record's last.
void EndRecord(const std::string& line);

#endif  // DBUPGRADE_RECORD_RUN_LOG_H_

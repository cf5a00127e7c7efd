#include "record/run_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/file_layer.h"
#include "messages/say_on_stderr.h"
#include "run_state/run_state.h"

namespace {

enum class Kept {
  kNotYet,  // before this run's header is in
  kKept,
  kLost,  // said once; nothing more is written
};
Kept g_kept = Kept::kNotYet;

// `opened` tells a record that could be opened, but not written to.
void Lose(const SystemError& why, bool opened) {
  SayOnStderr(
      DeskText(g_kept == Kept::kNotYet && !opened ? Msg::kRecordNotKept : Msg::kRecordNotWritten,
               {{"record", kRecordName}, {"reason", ReasonText(why)}}));
  g_kept = Kept::kLost;
}

// The record's facts as it is now; false, with why, when it is refused or
// cannot be read, and facts that say it does not exist when there is none.
bool Inspect(RecordFacts* facts, SystemError* why) {
  *facts = RecordFacts{};
  bool missing = false;
  const File file = OpenRecordToRead(&missing, why);
  if (!file) {
    return missing;
  }
  return RecordFactsOf(file, facts, why);
}

// `write` puts bytes into a stream opened for that write alone, which is then
// flushed and closed; errno tells why a write failed. `*opened` says whether
// the stream could be had.
template <typename Write>
bool Append(bool make, Write write, SystemError* why, bool* opened) {
  std::FILE* record = OpenRecordToAppend(make, why);
  *opened = record != nullptr;
  if (record == nullptr) {
    return false;
  }
  errno = 0;
  bool written = write(record) >= 0 && std::fflush(record) == 0;
  if (std::fclose(record) != 0) {
    written = false;
  }
  if (!written) {
    *why = SystemError{kRecordName, 0, std::strerror(errno != 0 ? errno : EIO)};
  }
  return written;
}

// Appends `text`, saying once that the record is lost when it cannot be.
bool AppendOrLose(bool make, const std::string& text) {
  SystemError why;
  bool opened = false;
  if (Append(
          make, [&text](std::FILE* record) { return std::fputs(text.c_str(), record); }, &why,
          &opened)) {
    return true;
  }
  Lose(why, opened);
  return false;
}

// Starts past the part that any later trim keeps are no use, but the newest.
void Prune(std::uint64_t size, std::vector<std::uint64_t>* starts) {
  if (size > kKeptAfterTrim && starts->size() > 1) {
    const auto kept = std::lower_bound(starts->begin(), starts->end() - 1, size - kKeptAfterTrim);
    starts->erase(starts->begin(), kept);
  }
}

// Trims the record when the boundaries that `state` carries hold for it;
// the starts of the runs that the record holds after, where they stand then.
std::vector<std::uint64_t> TrimmedAtBoundaries(const RunState& state, RecordFacts* record) {
  if (!record->exists || !BoundariesHold(state, *record)) {
    return {};
  }
  std::vector<std::uint64_t> starts = state.run_starts;
  const std::uint64_t cut = TrimPoint(record->size, starts);
  SystemError why;
  if (cut == 0) {
    return starts;
  }
  MadeFile kept = CopyKeptPart(DataFolder(), cut, &why);
  if (!kept.file || !PutKeptPartInPlace(DataFolder(), std::move(kept), &why) ||
      !Inspect(record, &why)) {
    return starts;
  }
  std::vector<std::uint64_t> moved;
  for (const std::uint64_t start : starts) {
    if (start >= cut) {
      moved.push_back(start - cut);
    }
  }
  return moved;
}

}  // namespace

bool BoundariesHold(const RunState& last, const RecordFacts& record) {
  return !last.record_file.empty() && last.record_file == record.identity &&
         record.size >= last.record_size;
}

std::uint64_t TrimPoint(std::uint64_t size, const std::vector<std::uint64_t>& starts) {
  if (size <= kRecordLimit || starts.empty()) {
    return 0;
  }
  const auto first_kept = std::lower_bound(starts.begin(), starts.end(), size - kKeptAfterTrim);
  return first_kept == starts.end() ? starts.back() : *first_kept;
}

MadeFile CopyKeptPart(const File& folder, std::uint64_t from, SystemError* why) {
  bool missing = false;
  const File record = OpenRecordToRead(&missing, why);
  if (!record) {
    return MadeFile();
  }
  RecordFacts facts;
  MadeFile kept = RecordFactsOf(record, &facts, why)
                      ? CreateDataFile(folder, kTrimmedRecordName, why)
                      : MadeFile();
  bool copied = static_cast<bool>(kept.file);
  char buffer[64 * 1024];
  std::uint64_t at = from;
  while (copied && at < facts.size) {
    std::size_t got = 0;
    SystemError unread;
    if (!ReadAt(record, at, buffer, sizeof buffer, &got, &unread) || got == 0) {
      *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kRecordNotReadToEnd));
      copied = false;
    } else {
      copied = WriteDataFile(kept, buffer, got, why);
      at += got;
    }
  }
  if (!copied) {
    if (kept.file) {
      DropDataFile(folder, std::move(kept));
    }
    return MadeFile();
  }
  return kept;
}

// Synced, as trims are rare: after a power cut the record is the old one or
// the trimmed one, never an empty file.
bool PutKeptPartInPlace(const File& folder, MadeFile kept, SystemError* why) {
  return PutDataFileInPlace(folder, std::move(kept), kRecordName, Target::kBesideTheDatabases, true,
                            why);
}

void StartRecord(const std::string& header, RunState* state) {
  SystemError why;
  RecordFacts record;
  if (!Inspect(&record, &why)) {
    Lose(why, false);
    return;
  }
  // What a trim that was cut short left.
  RemoveDataFile(DataFolder(), kTrimmedRecordName);
  std::vector<std::uint64_t> starts = TrimmedAtBoundaries(*state, &record);
  // A run cut short may have left its last line open.
  if (record.ends_mid_line && !(AppendOrLose(false, "\n") && Inspect(&record, &why))) {
    return;
  }
  if (!AppendOrLose(true, header)) {
    return;
  }
  g_kept = Kept::kKept;
  starts.push_back(record.size);
  if (Inspect(&record, &why) && record.exists) {
    Prune(record.size, &starts);
    state->record_file = record.identity;
    state->record_size = record.size;
    state->run_starts = starts;
  }
}

void WriteToRecord(const std::string& text) {
  if (g_kept == Kept::kKept) {
    AppendOrLose(false, text);
  }
}

void CopyToRecord(const char* format, std::va_list args) {
  SystemError why;
  bool opened = false;
  if (g_kept == Kept::kKept &&
      !Append(
          false, [format, args](std::FILE* record) { return std::vfprintf(record, format, args); },
          &why, &opened)) {
    Lose(why, opened);
  }
}

// A record that another file has taken the place of holds none of the
// boundaries this run knows.
void NoteRecordIn(RunState* state) {
  RecordFacts record;
  SystemError why;
  if (g_kept != Kept::kKept || !Inspect(&record, &why)) {
    return;
  }
  if (!record.exists || record.identity != state->record_file) {
    state->run_starts.clear();
  }
  state->record_file = record.identity;
  state->record_size = record.size;
  Prune(record.size, &state->run_starts);
}

void EndRecord(const std::string& line) {
  RecordFacts record;
  SystemError why;
  if (g_kept != Kept::kKept) {
    return;
  }
  if (!Inspect(&record, &why)) {
    Lose(why, false);
    return;
  }
  AppendOrLose(false, (record.ends_mid_line ? "\n" : "") + line);
}

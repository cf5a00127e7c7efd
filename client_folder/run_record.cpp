#include "client_folder/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "runner/report.h"
#include "client_folder/record_file.h"

namespace {

// Past this size, a run's start drops the oldest whole runs, keeping those
// that begin in the last kKeptAfterTrim bytes.
constexpr std::uint64_t kRecordLimit = 1 << 20;
constexpr std::uint64_t kKeptAfterTrim = 512 * 1024;
// Enough of a line to tell a header or a closing line and read its fields.
constexpr std::size_t kLineKept = 512;

constexpr char kHeaderStart[] = "=== dbupgrade ";
constexpr char kProcessField[] = ", process ";
constexpr char kStartedField[] = ", started ";
constexpr std::size_t kTimeLength = 19;  // YYYY-MM-DD HH:MM:SS
constexpr char kClosingFormat[] = "=== process %ld ended with exit status %d";

// The run's record, once it is kept, and its file for reading back.
std::FILE* g_record = nullptr;
SystemHandle g_record_file = kNoHandle;
bool g_record_failed = false;

// Standard error is flushed: the Windows C runtime buffers it when it is not
// a console.
void SayOnStderr(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void OnRecordFailure(int error) {
  SetReportCopy(nullptr, nullptr);
  if (!g_record_failed) {
    g_record_failed = true;
    SayOnStderr(std::string("dbupgrade: cannot write the run record ") + kRecordName + " (" +
                std::strerror(error) + "); the run goes on without it\n");
  }
}

void WriteToRecord(const std::string& text) {
  if (g_record == nullptr) {
    return;
  }
  errno = 0;
  if (std::fputs(text.c_str(), g_record) < 0 || std::fflush(g_record) != 0) {
    OnRecordFailure(errno);
  }
}

// Says why neither the record nor, when one is given, the folder's guard
// could be had, and ends the process before anything is touched.
[[noreturn]] void NoGuard(const SystemError& why_no_record,
                          const SystemError* why_no_folder = nullptr) {
  std::string reason = Describe(why_no_record);
  if (why_no_folder != nullptr) {
    reason += "; " + Describe(*why_no_folder);
  }
  SayOnStderr("dbupgrade: cannot guard this folder against a second copy (" + reason +
              "); nothing was done\n");
  std::exit(1);
}

// What a pass over the record finds.
struct Scan {
  LastRun last;
  std::uint64_t size = 0;
  // Where the first run that begins in the part a trim keeps starts; size when none does.
  std::uint64_t first_kept_run = 0;
};

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

void ReadLine(std::string line, std::uint64_t start, std::uint64_t kept_part, Scan* scan) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (StartsWith(line, kHeaderStart)) {
    const std::size_t process = line.find(kProcessField);
    const std::size_t started = line.find(kStartedField);
    if (process == std::string::npos || started == std::string::npos) {
      return;
    }
    scan->last = LastRun{};
    scan->last.state = LastRun::kUnfinished;
    scan->last.process_id =
        std::strtol(line.c_str() + process + std::strlen(kProcessField), nullptr, 10);
    scan->last.started = line.substr(started + std::strlen(kStartedField), kTimeLength);
    if (start >= kept_part && scan->first_kept_run == scan->size) {
      scan->first_kept_run = start;
    }
    return;
  }
  long process_id = 0;
  int status = 0;
  if (scan->last.state == LastRun::kUnfinished &&
      std::sscanf(line.c_str(), kClosingFormat, &process_id, &status) == 2 &&
      process_id == scan->last.process_id) {
    scan->last.state = LastRun::kFinished;
    scan->last.exit_status = status;
  }
}

// One pass in pieces, keeping only the start of each line: a record may hold
// a run that printed tens of megabytes, read under a memory limit.
Scan ScanRecord(SystemHandle file) {
  Scan scan;
  scan.size = RecordFileSize(file);
  scan.first_kept_run = scan.size;
  const std::uint64_t kept_part = scan.size > kKeptAfterTrim ? scan.size - kKeptAfterTrim : 0;
  std::vector<char> buffer(64 * 1024);
  std::string line;
  std::uint64_t line_start = 0;
  std::uint64_t offset = 0;
  while (offset < scan.size) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), scan.size - offset));
    const std::size_t got = ReadRecordFile(file, offset, buffer.data(), wanted);
    if (got == 0) {
      break;
    }
    const char* piece = buffer.data();
    const char* end = piece + got;
    while (piece < end) {
      const char* feed = static_cast<const char*>(std::memchr(piece, '\n', end - piece));
      const char* stop = feed != nullptr ? feed : end;
      if (line.size() < kLineKept) {
        line.append(piece, std::min<std::size_t>(stop - piece, kLineKept - line.size()));
      }
      if (feed == nullptr) {
        break;
      }
      ReadLine(line, line_start, kept_part, &scan);
      line.clear();
      line_start = offset + static_cast<std::uint64_t>(feed + 1 - buffer.data());
      piece = feed + 1;
    }
    offset += got;
  }
  if (!line.empty()) {
    ReadLine(line, line_start, kept_part, &scan);
  }
  return scan;
}

std::string WaitingLine(const LastRun& holder) {
  if (holder.state != LastRun::kUnfinished) {
    return "dbupgrade: another dbupgrade is running in this folder; waiting for it to finish\n";
  }
  return "dbupgrade: another dbupgrade is running in this folder (process " +
         std::to_string(holder.process_id) + ", started " + holder.started +
         "); waiting for it to finish\n";
}

std::string CutShortLine(const LastRun& run) {
  return "dbupgrade: the run of " + run.started + " (process " + std::to_string(run.process_id) +
         ") did not finish; the steps it ran will run again, so rows may be inserted twice:"
         " check the lists\n";
}

std::string Header(int argc, const char* const* argv) {
  char started[32] = "";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", local);
  }
  std::string header = std::string(kHeaderStart) + DBUPGRADE_VERSION + " " +
                       std::to_string(sizeof(void*) * 8) + "-bit" + kProcessField +
                       std::to_string(CurrentProcessId()) + kStartedField + started +
                       ", command line:";
  for (int i = 0; i < argc; ++i) {
    header += std::string(" ") + argv[i];
  }
  return header + "\n";
}

// Takes a lock, saying once that it waits when another holds it.
template <typename SayWaiting>
bool Take(LockResult (*lock)(SystemHandle, bool, SystemError*), SystemHandle handle,
          SayWaiting say_waiting, SystemError* why) {
  LockResult result = lock(handle, false, why);
  if (result == LockResult::kBusy) {
    say_waiting();
    result = lock(handle, true, why);
  }
  return result == LockResult::kTaken;
}

bool TakeRecord(SystemHandle record, SystemError* why) {
  return Take(
      LockRecordFile, record, [record] { SayOnStderr(WaitingLine(ScanRecord(record).last)); }, why);
}

bool TakeFolderGuard(SystemHandle guard, SystemError* why) {
  return Take(
      LockFolderGuard, guard, [] { SayOnStderr(WaitingLine(LastRun{})); }, why);
}

// True when the record's last byte is there and is no line feed.
bool EndsOpen() {
  char last = '\n';
  const std::uint64_t size = RecordFileSize(g_record_file);
  return size > 0 && ReadRecordFile(g_record_file, size - 1, &last, 1) == 1 && last != '\n';
}

// Opens the record and takes its lock, waiting while another holds it; the
// held record, or kNoHandle with the reason (`*opened` says whether the last
// open succeeded). A record deleted or replaced while its holder ran is let
// go for the one its name leads to now.
SystemHandle TakeNamedRecord(bool writable, SystemError* why, bool* opened) {
  for (;;) {
    const SystemHandle record = OpenRecordFile(writable, why);
    if (opened != nullptr) {
      *opened = record != kNoHandle;
    }
    if (record == kNoHandle || !TakeRecord(record, why)) {
      return kNoHandle;
    }
    if (RecordFileIsNamed(record)) {
      return record;
    }
    CloseRecordFile(record);
  }
}

// Moves the bytes from `from` to the end to the start of the record and cuts
// it there, in place: the file, which holders lock, stays the same file.
bool DropRecordStart(SystemHandle file, std::uint64_t from) {
  char buffer[64 * 1024];
  std::uint64_t to = 0;
  for (;;) {
    const std::size_t got = ReadRecordFile(file, from + to, buffer, sizeof buffer);
    if (got == 0) {
      break;
    }
    if (!WriteRecordFileAt(file, to, buffer, got)) {
      return false;
    }
    to += got;
  }
  return CutRecordFile(file, to);
}

void KeepRecord(SystemHandle record, int argc, const char* const* argv) {
  const Scan scan = ScanRecord(record);
  if (scan.size > kRecordLimit) {
    DropRecordStart(record, scan.first_kept_run);  // failing that, it stays long
  }
  g_record = AppendToRecordFile(record);
  if (g_record == nullptr) {
    OnRecordFailure(errno);
    return;
  }
  g_record_file = record;
  // A run cut short may have left its last line open.
  WriteToRecord((EndsOpen() ? "\n" : "") + Header(argc, argv));
  if (scan.last.state == LastRun::kUnfinished) {
    SayOnStderrAndInRecord(CutShortLine(scan.last));
  }
  if (!g_record_failed) {
    SetReportCopy(g_record, OnRecordFailure);
  }
}

// No record can be written: an existing record that can be read is locked as
// every run locks it, and the folder's guard is taken too, as runs that find
// no record at all take it. Both in this order, so no two copies wait on each
// other.
void GuardWithoutRecord(const SystemError& why_not_kept) {
  SystemError why_unread;
  SystemError why_no_folder;
  const SystemHandle record = OpenRecordFile(false, &why_unread);
  if (record == kNoHandle && RecordFileExists()) {
    // Another user's run may hold it, unseen.
    NoGuard(why_unread);
  }
  const SystemHandle folder = OpenFolderGuard(&why_no_folder);
  if (record == kNoHandle && folder == kNoHandle) {
    NoGuard(why_not_kept, &why_no_folder);
  }
  SayOnStderr(std::string("dbupgrade: cannot keep the run record ") + kRecordName +
              " in this folder (" + Reason(why_not_kept) + "); the run goes on without it\n");
  const bool record_held = record != kNoHandle && TakeRecord(record, &why_unread);
  const bool folder_held = folder != kNoHandle && TakeFolderGuard(folder, &why_no_folder);
  if (!record_held && !folder_held) {
    NoGuard(why_unread, &why_no_folder);
  }
  if (record != kNoHandle) {
    const LastRun last = ScanRecord(record).last;
    if (last.state == LastRun::kUnfinished) {
      SayOnStderr(CutShortLine(last));
    }
  }
}

}  // namespace

void StartRun(int argc, const char* const* argv) {
  SystemError why_not_kept;
  const SystemHandle record = TakeNamedRecord(true, &why_not_kept, nullptr);
  if (record != kNoHandle) {
    KeepRecord(record, argc, argv);
    return;
  }
  GuardWithoutRecord(why_not_kept);
}

void TakeGuardWithoutCreating() {
  SystemError why_unread;
  SystemError why_no_folder;
  bool opened = false;
  if (TakeNamedRecord(false, &why_unread, &opened) != kNoHandle) {
    return;
  }
  if (!opened && RecordFileExists()) {
    NoGuard(why_unread);
  }
  const SystemHandle folder = OpenFolderGuard(&why_no_folder);
  if (folder != kNoHandle && TakeFolderGuard(folder, &why_no_folder)) {
    return;
  }
  NoGuard(why_unread, &why_no_folder);
}

LastRun ReadLastRun() {
  SystemError why;
  const SystemHandle record = OpenRecordFile(false, &why);
  if (record == kNoHandle) {
    return LastRun{};
  }
  const LastRun last = ScanRecord(record).last;
  CloseRecordFile(record);
  return last;
}

void SayOnStderrAndInRecord(const std::string& line) {
  SayOnStderr(line);
  WriteToRecord(line);
}

void EndRun(int status) {
  std::fflush(stdout);
  if (g_record != nullptr) {
    SetReportCopy(nullptr, nullptr);
    std::clearerr(g_record);
    if (std::fflush(g_record) == 0) {
      char closing[96];
      std::snprintf(closing, sizeof closing, kClosingFormat, CurrentProcessId(), status);
      WriteToRecord(std::string(EndsOpen() ? "\n" : "") + closing + "\n");
    }
  }
  std::exit(status);
}

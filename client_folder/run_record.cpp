#include "client_folder/run_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "client_folder/folder_guard.h"
#include "client_folder/record_file.h"
#include "client_folder/record_scan.h"
#include "client_folder/record_trim.h"
#include "client_folder/run_guard.h"
#include "client_folder/say_on_stderr.h"
#include "runner/report.h"

namespace {

// The run's record, once it is kept, and its file for reading back.
std::FILE* g_record = nullptr;
SystemHandle g_record_file = kNoHandle;
bool g_record_failed = false;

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

// A line feed first when the record's last line is open, so that the next
// line starts a line of its own.
std::string OnALineOfItsOwn(const std::string& line) {
  return (EndsMidLine(g_record_file) ? "\n" : "") + line;
}

std::string CutShortLine(const LastRun& run) {
  return "dbupgrade: the run of " + run.started + " (process " + std::to_string(run.process_id) +
         ") did not finish; the steps it ran will run again, so rows may be inserted twice:"
         " check the lists\n";
}

std::string ThisRunsHeader(int argc, const char* const* argv) {
  const std::time_t now = std::time(nullptr);
  return RecordHeader(DBUPGRADE_VERSION, static_cast<int>(sizeof(void*) * 8), CurrentProcessId(),
                      std::localtime(&now), argc, argv);
}

// The run that the record says is unfinished, as the guard's holder.
std::optional<GuardHolder> HolderInRecord() {
  const LastRun last = ReadLastRun();
  if (last.state != LastRun::kUnfinished) {
    return std::nullopt;
  }
  std::tm started{};
  if (std::sscanf(last.started.c_str(), "%d-%d-%d %d:%d:%d", &started.tm_year, &started.tm_mon,
                  &started.tm_mday, &started.tm_hour, &started.tm_min, &started.tm_sec) != 6) {
    return std::nullopt;
  }
  started.tm_year -= 1900;
  started.tm_mon -= 1;
  started.tm_isdst = -1;
  return GuardHolder{last.process_id, std::mktime(&started), last.started};
}

void KeepRecord(SystemHandle record, int argc, const char* const* argv) {
  const RecordScan scan = ScanRecordFile(record);
  TrimRecord(record, scan);
  g_record = AppendToRecordFile(record);
  if (g_record == nullptr) {
    OnRecordFailure(errno);
    return;
  }
  g_record_file = record;
  WriteToRecord(OnALineOfItsOwn(ThisRunsHeader(argc, argv)));
  if (scan.last.state == LastRun::kUnfinished) {
    SayOnStderrAndInRecord(CutShortLine(scan.last));
  }
  if (!g_record_failed) {
    SetReportCopy(g_record, OnRecordFailure);
  }
}

}  // namespace

bool StartRun(int argc, const char* const* argv) {
  SystemError why;
  if (!TakeRunGuard(LockFileUse::kRun, HolderInRecord, &why)) {
    SayOnStderr(NoGuardLine(why));
    return false;
  }
  SystemError why_not_kept;
  const SystemHandle record = OpenRecordFile(true, &why_not_kept);
  if (record != kNoHandle) {
    KeepRecord(record, argc, argv);
    return true;
  }
  SayOnStderr(std::string("dbupgrade: cannot keep the run record ") + kRecordName +
              " in this folder (" + Reason(why_not_kept) + "); the run goes on without it\n");
  const LastRun last = ReadLastRun();
  if (last.state == LastRun::kUnfinished) {
    SayOnStderr(CutShortLine(last));
  }
  return true;
}

bool GuardStatusCheck(SystemError* why) {
  return TakeRunGuard(LockFileUse::kStatus, HolderInRecord, why);
}

LastRun ReadLastRun() {
  SystemError why;
  const SystemHandle record = OpenRecordFile(false, &why);
  if (record == kNoHandle) {
    return LastRun{};
  }
  const LastRun last = ScanRecordFile(record).last;
  CloseRecordFile(record);
  return last;
}

void SayOnStderrAndInRecord(const std::string& line) {
  SayOnStderr(line);
  WriteToRecord(line);
}

void CloseRecord(int exit_status) {
  if (g_record == nullptr) {
    return;
  }
  SetReportCopy(nullptr, nullptr);
  std::clearerr(g_record);
  if (std::fflush(g_record) == 0) {
    WriteToRecord(OnALineOfItsOwn(ClosingLine(CurrentProcessId(), exit_status)));
  }
}

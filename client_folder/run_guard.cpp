#include "client_folder/run_guard.h"

#include "client_folder/record_format.h"
#include "client_folder/record_scan.h"
#include "client_folder/say_on_stderr.h"

namespace {

// Says why neither the record nor, when one is given, the folder's guard
// could be had.
void SayNoGuard(const SystemError& why_no_record, const SystemError* why_no_folder = nullptr) {
  std::string reason = Describe(why_no_record);
  if (why_no_folder != nullptr) {
    reason += "; " + Describe(*why_no_folder);
  }
  SayOnStderr("dbupgrade: cannot guard this folder against a second copy (" + reason +
              "); nothing was done\n");
}

std::string WaitingLine(const LastRun& holder) {
  if (holder.state != LastRun::kUnfinished) {
    return "dbupgrade: another dbupgrade is running in this folder; waiting for it to finish\n";
  }
  return "dbupgrade: another dbupgrade is running in this folder (process " +
         std::to_string(holder.process_id) + ", started " + holder.started +
         "); waiting for it to finish\n";
}

// Takes a lock, saying once that it waits when another holds it.
template <typename SayWaiting>
bool LockWaitingIfBusy(LockResult (*lock)(SystemHandle, bool, SystemError*), SystemHandle handle,
                       SayWaiting say_waiting, SystemError* why) {
  LockResult result = lock(handle, false, why);
  if (result == LockResult::kBusy) {
    say_waiting();
    result = lock(handle, true, why);
  }
  return result == LockResult::kTaken;
}

bool LockRecord(SystemHandle record, SystemError* why) {
  return LockWaitingIfBusy(
      LockRecordFile, record, [record] { SayOnStderr(WaitingLine(ScanRecordFile(record).last)); },
      why);
}

bool LockFolder(SystemHandle guard, SystemError* why) {
  return LockWaitingIfBusy(
      LockFolderGuard, guard, [] { SayOnStderr(WaitingLine(LastRun{})); }, why);
}

// Opens the record and takes its lock; the held record, or kNoHandle with the
// reason (`*opened` says whether the last open succeeded).
SystemHandle LockNamedRecord(bool writable, SystemError* why, bool* opened) {
  for (;;) {
    const SystemHandle record = OpenRecordFile(writable, why);
    if (opened != nullptr) {
      *opened = record != kNoHandle;
    }
    if (record == kNoHandle || !LockRecord(record, why)) {
      return kNoHandle;
    }
    if (RecordFileIsNamed(record)) {
      return record;
    }
    CloseRecordFile(record);
  }
}

}  // namespace

SystemHandle LockWritableRecord(SystemError* why_not_kept) {
  return LockNamedRecord(true, why_not_kept, nullptr);
}

bool GuardWithoutRecord(const SystemError& why_not_kept, SystemHandle* readable_record) {
  SystemError why_unread;
  SystemError why_no_folder;
  const SystemHandle record = OpenRecordFile(false, &why_unread);
  *readable_record = record;
  if (record == kNoHandle && RecordFileExists()) {
    // Another user's run may hold it, unseen.
    SayNoGuard(why_unread);
    return false;
  }
  const SystemHandle folder = OpenFolderGuard(&why_no_folder);
  if (record == kNoHandle && folder == kNoHandle) {
    SayNoGuard(why_not_kept, &why_no_folder);
    return false;
  }
  SayOnStderr(std::string("dbupgrade: cannot keep the run record ") + kRecordName +
              " in this folder (" + Reason(why_not_kept) + "); the run goes on without it\n");
  const bool record_held = record != kNoHandle && LockRecord(record, &why_unread);
  const bool folder_held = folder != kNoHandle && LockFolder(folder, &why_no_folder);
  if (!record_held && !folder_held) {
    SayNoGuard(why_unread, &why_no_folder);
    return false;
  }
  return true;
}

bool GuardMakingNoFile() {
  SystemError why_unread;
  SystemError why_no_folder;
  bool opened = false;
  if (LockNamedRecord(false, &why_unread, &opened) != kNoHandle) {
    return true;
  }
  if (!opened && RecordFileExists()) {
    SayNoGuard(why_unread);
    return false;
  }
  const SystemHandle folder = OpenFolderGuard(&why_no_folder);
  if (folder != kNoHandle && LockFolder(folder, &why_no_folder)) {
    return true;
  }
  SayNoGuard(why_unread, &why_no_folder);
  return false;
}

#include "guard/run_guard.h"

#include <string>

#include "messages/say_on_stderr.h"

DeskText WaitingLine(const std::optional<GuardHolder>& holder) {
  if (!holder) {
    return DeskText(Msg::kWaiting);
  }
  return DeskText(Msg::kWaitingForHolder,
                  {{"pid", holder->process_id}, {"started", holder->started}});
}

namespace {

// The waiting line for a lock of the guard found busy.
DeskText WaitingLineForBusyLock(std::optional<GuardHolder> (*last_holder)()) {
  std::optional<GuardHolder> holder = last_holder();
  if (holder && BusyLockHolderIs(holder->process_id, holder->start_time)) {
    return WaitingLine(holder);
  }
  std::string program;
  long process_id = 0;
  if (FolderLockedByAnotherProgram(&program, &process_id)) {
    return DeskText(Msg::kWaitingForOtherProgram,
                    {{"program", DeskText::Bytes(program)}, {"pid", process_id}});
  }
  return WaitingLine(std::nullopt);
}

}  // namespace

GuardLock TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(),
                       SystemError* why) {
  bool said = false;
  GuardLock folder = TryFolderLock(why);
  if (folder == GuardLock::kBusy) {
    SayOnStderr(WaitingLineForBusyLock(last_holder));
    said = true;
    if (!WaitForFolderLock(why)) {
      return GuardLock::kBusy;
    }
    folder = GuardLock::kTaken;
  }
  if (folder != GuardLock::kTaken) {
    return folder;
  }
  // Held on this machine where the folder has its own lock: the lock file's
  // holder, if any, is then on another one sharing the folder, or a program
  // that is no run.
  const GuardLock file = TryLockFile(use, why);
  if (file == GuardLock::kBusy) {
    if (!said) {
      SayOnStderr(WaitingLineForBusyLock(last_holder));
    }
    return WaitForLockFile(why) ? GuardLock::kTaken : GuardLock::kBusy;
  }
  return file;
}

DeskText NoGuardLine(const SystemError& why) {
  return DeskText(Msg::kNoGuard, {{"reason", DescribeText(why)}});
}

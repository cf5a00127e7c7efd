#include "guard/run_guard.h"

#include "messages/say_on_stderr.h"

DeskText WaitingLine(const std::optional<GuardHolder>& holder) {
  if (!holder) {
    return DeskText(Msg::kWaiting);
  }
  return DeskText(Msg::kWaitingForHolder,
                  {{"pid", holder->process_id}, {"started", holder->started}});
}

bool TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(), SystemError* why) {
  bool said = false;
  GuardLock kernel = TryKernelLock(why);
  if (kernel == GuardLock::kBusy) {
    std::optional<GuardHolder> holder = last_holder();
    if (holder && !KernelLockHolderIs(holder->process_id, holder->start_time)) {
      holder.reset();
    }
    SayOnStderr(WaitingLine(holder));
    said = true;
    kernel = WaitForKernelLock(why) ? GuardLock::kTaken : GuardLock::kFailed;
  }
  if (kernel != GuardLock::kTaken) {
    return false;
  }
  // Held on this machine: the lock file's holder, if any, is on another one
  // sharing the folder, or a program that is no run.
  const GuardLock file = TryLockFile(use, why);
  if (file == GuardLock::kBusy) {
    if (!said) {
      SayOnStderr(WaitingLine(std::nullopt));
    }
    return WaitForLockFile(why);
  }
  return file == GuardLock::kTaken;
}

DeskText NoGuardLine(const SystemError& why) {
  return DeskText(Msg::kNoGuard, {{"reason", DescribeText(why)}});
}

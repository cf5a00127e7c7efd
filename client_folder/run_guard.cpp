/*
 * Takes the folder's two locks, the kernel lock first and the lock file only once that is held,
 * waiting for whichever is busy. A copy that has to wait says so on standard error before it
 * blocks.
 */
#include "client_folder/run_guard.h"

#include "client_folder/say_on_stderr.h"

std::string WaitingLine(const std::optional<GuardHolder>& holder) {
  const std::string who = holder ? " (process " + std::to_string(holder->process_id) +
                                       ", started " + holder->started + ")"
                                 : "";
  return "dbupgrade: another dbupgrade is running in this folder" + who +
         "; waiting for it to finish (Ctrl+C stops waiting; nothing has been touched)\n";
}

bool TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(), SystemError* why) {
  bool said = false;
  GuardLock kernel = TryKernelLock(why);
  if (kernel == GuardLock::kBusy) {
    std::optional<GuardHolder> holder = last_holder();
    // The folder may name a run that is not the holder; the waiting line then goes out without a
    // process.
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
    // A copy that has already waited for the kernel lock does not print the waiting line again.
    if (!said) {
      SayOnStderr(WaitingLine(std::nullopt));
    }
    return WaitForLockFile(why);
  }
  return file == GuardLock::kTaken;
}

std::string NoGuardLine(const SystemError& why) {
  return "dbupgrade: cannot guard this folder against a second copy (" + Describe(why) +
         "); nothing was done\n";
}

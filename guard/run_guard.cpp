#include "guard/run_guard.h"

#include <algorithm>
#include <string>
#include <thread>

#include "messages/say_on_stderr.h"
#include "stop/stop_request.h"

DeskText WaitingLine(const std::optional<GuardHolder>& holder) {
  if (!holder) {
    return DeskText(Msg::kWaiting, {{"minutes", kGuardPatience.count()}});
  }
  return DeskText(Msg::kWaitingForHolder, {{"pid", holder->process_id},
                                           {"started", holder->started},
                                           {"minutes", kGuardPatience.count()}});
}

DeskText GuardHeldTooLong() {
  return DeskText(Msg::kGuardHeldTooLong, {{"minutes", kGuardPatience.count()}});
}

namespace {

using Clock = std::chrono::steady_clock;

// How soon a waiting copy finds a lock let go, or a stop requested.
constexpr std::chrono::milliseconds kLookInterval{50};

// The waiting line for a lock of the guard found busy.
DeskText WaitingLineForBusyLock(std::optional<GuardHolder> (*last_holder)()) {
  std::optional<GuardHolder> holder = last_holder();
  if (holder && BusyLockHolderIs(holder->process_id, holder->start_time)) {
    return WaitingLine(holder);
  }
  std::string program;
  long process_id = 0;
  if (FolderLockedByAnotherProgram(&program, &process_id)) {
    return DeskText(Msg::kWaitingForOtherProgram, {{"program", DeskText::Path(program)},
                                                   {"pid", process_id},
                                                   {"minutes", kGuardPatience.count()}});
  }
  return WaitingLine(std::nullopt);
}

GuardTaken Taken(GuardLock lock) {
  return lock == GuardLock::kTaken ? GuardTaken::kTaken : GuardTaken::kFailed;
}

// Looks again, by `try_again`, at a lock of the guard found busy, until it is
// taken, a stop is requested or `deadline` has passed.
GuardTaken WaitForLock(GuardLock (*try_again)(SystemError*), Clock::time_point deadline,
                       SystemError* why) {
  for (;;) {
    if (StopRequested()) {
      return GuardTaken::kStopRequested;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return GuardTaken::kHeldTooLong;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kLookInterval, deadline - now));
    const GuardLock lock = try_again(why);
    if (lock != GuardLock::kBusy) {
      return Taken(lock);
    }
  }
}

}  // namespace

GuardTaken TakeRunGuard(LockFileUse use, std::optional<GuardHolder> (*last_holder)(),
                        std::chrono::milliseconds patience, SystemError* why) {
  const Clock::time_point deadline = Clock::now() + patience;
  bool said = false;
  const GuardLock folder = TryFolderLock(why);
  if (folder == GuardLock::kBusy) {
    SayOnStderr(WaitingLineForBusyLock(last_holder));
    said = true;
    const GuardTaken waited = WaitForLock(TryFolderLockAgain, deadline, why);
    if (waited != GuardTaken::kTaken) {
      return waited;
    }
  } else if (folder == GuardLock::kFailed) {
    return GuardTaken::kFailed;
  }
  // Held on this machine where the folder has its own lock: the lock file's
  // holder, if any, is then on another one sharing the folder, or a program
  // that is no run.
  const GuardLock file = TryLockFile(use, why);
  if (file == GuardLock::kBusy) {
    if (!said) {
      SayOnStderr(WaitingLineForBusyLock(last_holder));
    }
    return WaitForLock(TryLockFileAgain, deadline, why);
  }
  return Taken(file);
}

DeskText NoGuardLine(const SystemError& why) {
  return DeskText(Msg::kNoGuard, {{"reason", DescribeText(why)}});
}

#include "recovery/left_over_plan.h"

#include "run/exit_status.h"

namespace {

LeftOverPlan Ends(LeftOverStep step, int status) { return LeftOverPlan{step, status}; }

LeftOverPlan GoesOn(LeftOverStep step) { return LeftOverPlan{step, kExitDone}; }

}  // namespace

// The transitions, in the order they are tried:
//   not copied, or stamped or put back         -> none
//   cut, with a start version                   -> let go
//   copy not looked at                          -> look at the copy
//   copy folder unreadable                      -> cannot open copy (8)
//   cut or pending, copy missing                -> let go with a start version, else copy missing
//   (6) cut or pending, another program has it open -> wait for the client (7) cut or pending,
//   changed, unlooked, unsure   -> let go with a start version, else await choice (6) begun, copy
//   missing                         -> put-back done (its copy was renamed in) otherwise -> put
//   back
LeftOverPlan PlanLeftOver(const LeftOverFacts& facts) {
  const bool cut = facts.mark == DatabaseMark::kUpgrading;
  const bool pending = facts.mark == DatabaseMark::kPutBackPending;
  const bool begun = facts.mark == DatabaseMark::kPutBackBegun;
  if (!facts.copied || !(cut || pending || begun)) {
    return GoesOn(LeftOverStep::kNone);
  }
  if (cut && facts.start_version_given) {
    return GoesOn(LeftOverStep::kLetGo);
  }
  if (!facts.copy) {
    return GoesOn(LeftOverStep::kLookAtCopy);
  }
  if (*facts.copy == CopyFound::kFolderUnreadable) {
    return Ends(LeftOverStep::kCannotOpenCopy, kExitNeedsAPerson);
  }
  if (begun) {
    return GoesOn(*facts.copy == CopyFound::kMissing ? LeftOverStep::kPutBackDone
                                                     : LeftOverStep::kPutBack);
  }
  if (*facts.copy == CopyFound::kMissing) {
    return facts.start_version_given ? GoesOn(LeftOverStep::kLetGo)
                                     : Ends(LeftOverStep::kCopyMissing, kExitCutRunAwaitsChoice);
  }
  if (!facts.in_use || !facts.file) {
    return GoesOn(LeftOverStep::kLookAtFile);
  }
  if (*facts.in_use) {
    return Ends(LeftOverStep::kWaitForClient, kExitHalfUpgradeLeft);
  }
  if (*facts.file != FileFound::kAsLeft) {
    return facts.start_version_given ? GoesOn(LeftOverStep::kLetGo)
                                     : Ends(LeftOverStep::kAwaitChoice, kExitCutRunAwaitsChoice);
  }
  return GoesOn(LeftOverStep::kPutBack);
}

// What a run does first with each database that the last run left
// unfinished: one pure decision, which the run acts on and --status prints.
#ifndef DBUPGRADE_RECOVERY_LEFT_OVER_PLAN_H_
#define DBUPGRADE_RECOVERY_LEFT_OVER_PLAN_H_

#include <optional>

#include "run_state/state_format.h"

// The database's copy in the last run's copy folder.
enum class CopyFound { kThere, kMissing, kFolderUnreadable };

// The database itself against the identity its last statement left.
enum class FileFound {
  kAsLeft,      // the same, on a file system whose times can show it
  kChanged,     // another identity: someone wrote it since
  kCannotLook,  // its identity cannot be had
  kUnreliable,  // the same, but its file system cannot show a change
};

// What is known of one database; a look not yet taken is none, and the plan
// asks for it when it needs it.
struct LeftOverFacts {
  DatabaseMark mark = DatabaseMark::kStamped;
  bool copied = false;
  bool start_version_given = false;
  std::optional<CopyFound> copy;
  std::optional<bool> in_use;  // another program has it or a companion open
  std::optional<FileFound> file;
};

enum class LeftOverStep {
  kLookAtCopy,      // look at its copy (CopyFound), then plan again
  kLookAtFile,      // look for other programs and at the file, then plan again
  kNone,            // nothing of it is left to do
  kLetGo,           // a start version runs the steps as told over it
  kPutBack,         // put back from its copy; the run goes on
  kPutBackDone,     // a begun put-back whose copy is already in place
  kWaitForClient,   // the run ends 7: put back once no program has it open
  kAwaitChoice,     // the run ends 6: --restore or a start version
  kCopyMissing,     // the run ends 6: only a start version goes on
  kCannotOpenCopy,  // the run ends 8, nothing touched
};

struct LeftOverPlan {
  LeftOverStep step = LeftOverStep::kNone;
  // The status the run ends with at this step; 0 when it goes on.
  int ends_with = 0;
};

// The step for one database; the run takes its databases in the state's
// order and ends at the first plan that ends it.
LeftOverPlan PlanLeftOver(const LeftOverFacts& facts);

#endif  // DBUPGRADE_RECOVERY_LEFT_OVER_PLAN_H_

// What a run does first with each database the last run left unfinished.
#include "recovery/left_over_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "run/exit_status.h"

namespace {

// Short names for the marks that recur in the table. They are the three for which a put-back may
// still be owed; kStamped and kPutBack are written out there, and both lead to no step.
constexpr DatabaseMark kCut = DatabaseMark::kUpgrading;
constexpr DatabaseMark kPending = DatabaseMark::kPutBackPending;
constexpr DatabaseMark kBegun = DatabaseMark::kPutBackBegun;

// One row: the facts known about a database, and the step and exit status that PlanLeftOver must
// give for them. `name` becomes the end of the test's name and has to be unique.
struct PlanCase {
  const char* name;
  LeftOverFacts facts;
  LeftOverStep step;
  // kExitDone also stands beside steps that leave more to do, such as kLookAtCopy and kPutBack, so
  // it does not by itself mean that the database is finished with.
  int ends_with;
};

// Facts with everything looked at. The defaults describe the plain case, a copy that is there, a
// file as it was left, nobody using it and no start version, so a row spells out only what departs
// from that: Facts(kCut) alone must lead to kPutBack.
LeftOverFacts Facts(DatabaseMark mark, CopyFound copy = CopyFound::kThere,
                    FileFound file = FileFound::kAsLeft, bool in_use = false,
                    bool start_version = false) {
  LeftOverFacts facts;
  facts.mark = mark;
  facts.copied = true;
  facts.copy = copy;
  facts.file = file;
  facts.in_use = in_use;
  facts.start_version_given = start_version;
  return facts;
}

// The other facts stay as in the plain case, so for a cut database the missing copy alone turns
// kPutBack into kNone.
LeftOverFacts NotCopied(DatabaseMark mark) {
  LeftOverFacts facts = Facts(mark);
  facts.copied = false;
  return facts;
}

// Facts from before the looking is done: `file` is never set here, and `copy` is empty unless
// given. For kCut this walks through the order of questions: no copy known asks for kLookAtCopy, a
// copy that is there asks for kLookAtFile, and a missing copy settles the plan without the file.
LeftOverFacts Unlooked(DatabaseMark mark, std::optional<CopyFound> copy = std::nullopt) {
  LeftOverFacts facts;
  facts.mark = mark;
  facts.copied = true;
  facts.copy = copy;
  return facts;
}

class LeftOverPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(LeftOverPlanTest, GivesItsStepAndStatus) {
  const LeftOverPlan plan = PlanLeftOver(GetParam().facts);
  EXPECT_EQ(plan.step, GetParam().step);
  EXPECT_EQ(plan.ends_with, GetParam().ends_with);
}

// Names for the last two arguments of Facts. Both are plain bools, so swapping them would compile
// without a word; in use comes first, and a row that gives only the start version has to write
// false before it.
constexpr bool kInUse = true;
constexpr bool kStartVersion = true;

// The rows also fix which fact wins when several apply. A pending put-back in use waits for the
// client even with a start version given, while a cut database with a start version is let go
// although it is in use and changed. A begun put-back looks at neither: it goes on when its copy
// is there, counts as done when the copy is missing, and stops only when the copy's folder cannot
// be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOverPlanTest,
    testing::Values(
        PlanCase{"Stamped", Facts(DatabaseMark::kStamped), LeftOverStep::kNone, kExitDone},
        PlanCase{"PutBack", Facts(DatabaseMark::kPutBack), LeftOverStep::kNone, kExitDone},
        // Only a stamp was to be written: nothing to put back.
        PlanCase{"CutWithoutCopy", NotCopied(kCut), LeftOverStep::kNone, kExitDone},
        PlanCase{"CutAsLeft", Facts(kCut), LeftOverStep::kPutBack, kExitDone},
        PlanCase{"PendingAsLeft", Facts(kPending), LeftOverStep::kPutBack, kExitDone},
        PlanCase{"CutInUse", Facts(kCut, CopyFound::kThere, FileFound::kAsLeft, kInUse),
                 LeftOverStep::kWaitForClient, kExitHalfUpgradeLeft},
        PlanCase{"PendingInUseWithStartVersion",
                 Facts(kPending, CopyFound::kThere, FileFound::kAsLeft, kInUse, kStartVersion),
                 LeftOverStep::kWaitForClient, kExitHalfUpgradeLeft},
        PlanCase{"CutChanged", Facts(kCut, CopyFound::kThere, FileFound::kChanged),
                 LeftOverStep::kAwaitChoice, kExitCutRunAwaitsChoice},
        PlanCase{"PendingCannotLook", Facts(kPending, CopyFound::kThere, FileFound::kCannotLook),
                 LeftOverStep::kAwaitChoice, kExitCutRunAwaitsChoice},
        PlanCase{"CutOnUnreliableFileSystem",
                 Facts(kCut, CopyFound::kThere, FileFound::kUnreliable), LeftOverStep::kAwaitChoice,
                 kExitCutRunAwaitsChoice},
        PlanCase{"PendingChangedWithStartVersion",
                 Facts(kPending, CopyFound::kThere, FileFound::kChanged, false, kStartVersion),
                 LeftOverStep::kLetGo, kExitDone},
        // A start version lets a cut database go before its copy is looked at.
        PlanCase{
            "CutWithStartVersion",
            Facts(kCut, CopyFound::kFolderUnreadable, FileFound::kChanged, kInUse, kStartVersion),
            LeftOverStep::kLetGo, kExitDone},
        PlanCase{"CutCopyMissing", Facts(kCut, CopyFound::kMissing), LeftOverStep::kCopyMissing,
                 kExitCutRunAwaitsChoice},
        PlanCase{"PendingCopyMissingWithStartVersion",
                 Facts(kPending, CopyFound::kMissing, FileFound::kAsLeft, false, kStartVersion),
                 LeftOverStep::kLetGo, kExitDone},
        PlanCase{"PendingCopyFolderUnreadable", Facts(kPending, CopyFound::kFolderUnreadable),
                 LeftOverStep::kCannotOpenCopy, kExitNeedsAPerson},
        // A begun put-back is finished whatever the file holds: its copy goes in.
        PlanCase{"BegunChanged", Facts(kBegun, CopyFound::kThere, FileFound::kChanged, kInUse),
                 LeftOverStep::kPutBack, kExitDone},
        PlanCase{"BegunCopyAlreadyIn", Facts(kBegun, CopyFound::kMissing),
                 LeftOverStep::kPutBackDone, kExitDone},
        PlanCase{"BegunCopyFolderUnreadable", Facts(kBegun, CopyFound::kFolderUnreadable),
                 LeftOverStep::kCannotOpenCopy, kExitNeedsAPerson},
        // What is not looked at yet is asked for, and only when needed.
        PlanCase{"CutCopyUnlooked", Unlooked(kCut), LeftOverStep::kLookAtCopy, kExitDone},
        PlanCase{"CutFileUnlooked", Unlooked(kCut, CopyFound::kThere), LeftOverStep::kLookAtFile,
                 kExitDone},
        PlanCase{"CutCopyMissingFileUnlooked", Unlooked(kCut, CopyFound::kMissing),
                 LeftOverStep::kCopyMissing, kExitCutRunAwaitsChoice},
        PlanCase{"BegunFileUnlooked", Unlooked(kBegun, CopyFound::kThere), LeftOverStep::kPutBack,
                 kExitDone},
        PlanCase{"StampedUnlooked", Unlooked(DatabaseMark::kStamped), LeftOverStep::kNone,
                 kExitDone}),
    [](const testing::TestParamInfo<PlanCase>& test) { return std::string(test.param.name); });

}  // namespace

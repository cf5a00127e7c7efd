// The words of the result line (result_line.h): why a run, --restore or
// --status ended as it did, and what became of each database. Each is spelled
// once, in result_words.cpp, whose tables the docs' list is held against.
#ifndef DBUPGRADE_RESULT_RESULT_WORDS_H_
#define DBUPGRADE_RESULT_RESULT_WORDS_H_

enum class EndReason {
  kDone,
  kNoLibrary,
  kInUse,
  kGuardLost,
  kStopped,
  kNotClientFolder,
  kNoWriteAccess,
  kReadOnly,
  kNoRoom,
  kRoomUnknown,
  kLink,
  kCannotLook,
  kDamaged,
  kVersionUnreadable,
  kNoVerinfo,
  kRedirected,
  kCopyFailed,
  kCopyUnreadable,
  kNoCopy,
  kCopyMismatch,
  kRestoreFailed,
  kRestoreUnfinished,
  kStampFailed,
  kCommitUnfinished,
  kPutBack,
  kForeignWrite,
  kCannotTell,
  kRecordUnreadable,
  kHalfUpgradeLeft,
  kUpgradeDue,
  kCompanion,
};

enum class DatabaseOutcome {
  kUpgraded,
  kUpToDate,
  kPutBack,
  kLeft,
  kHalfUpgraded,
  kInDoubt,
  kRestored,
  kAbsent,
  kUntouched,
  kUpgrade,
  kUnreadable,
  kUnchecked,
  kInUse,
  kAwaitsChoice,
};

// The reason's word, as the line gives it.
const char* ReasonWord(EndReason reason);

// The outcome's word, as the line gives it.
const char* OutcomeWord(DatabaseOutcome outcome);

#endif  // DBUPGRADE_RESULT_RESULT_WORDS_H_

// The tool's own lines and the words they are made of, each in English and in
// Chinese side by side, so that none exists in one language only. A variable
// part is a placeholder, "{name}", that both languages hold: a file name, a
// number, the system's words, or another message. Texts are UTF-8; the
// English ones are ASCII, the same bytes on every screen.
#ifndef DBUPGRADE_MESSAGES_MESSAGE_TABLE_H_
#define DBUPGRADE_MESSAGES_MESSAGE_TABLE_H_

#include <cstddef>

enum class Msg {
  // Parts that other messages are made of.
  kInContext,
  kWithErrorNumber,
  kErrorNumber,
  kListOfTwo,
  kListOfMore,
  kBits,

  // The command line: the usage text, the version, the refusals.
  kUsageIntro,
  kUsageStartVersion,
  kUsageEntry,
  kUsageStatus,
  kUsageRestore,
  kUsageHelp,
  kUsageVersion,
  kUsageRecord,
  kVersion,
  kNotANumber,
  kWordNotAlone,

  // The database library.
  kLibraryUnusable,
  kArbitrageLibraryUnusable,
  kFactoryGaveNoConnection,
  kNoLibraryOrDamaged,
  kDamagedLibrary,
  kNotTheClientsLibrary,
  kNoExport,
  kBesideTheLibrary,
  kWithItsDlls,
  kInstallRuntime,
  kInstallRuntimeAndDlls,
  kNeedsMissingDll,
  kNeedsMissingDlls,
  kNeedsDllOfOtherBitness,
  kNeedsDllsOfOtherBitness,
  kFolderInItsPlace,
  kNotInToolsFolder,
  kNeedsUnfoundDll,
  kLibraryOfOtherBitness,
  kSameBitnessYetRefused,
  kNotARegularFile,
  kNotASharedObject,
  kSharedObjectForOtherMachine,
  kProgramHeadersOutside,
  kCutShortWhileRead,
  kSegmentsPastTheEnd,
  kCannotBeLoaded,
  kFactoryIsNull,
  kNoOwnFolder,

  // The version of halvodb.dat, and a start version that departs from it.
  kVersionUnreadable,
  kVerinfoWithoutRow,
  kTableQueryFailed,
  kSkipsSteps,
  kRepeatsStep,
  kRepeatsSteps,
  kStep,
  kTwoSteps,
  kStepsFromTo,

  // The guard, the record and the run's state.
  kWaitingForHolder,
  kWaiting,
  kWaitingForOtherProgram,
  kNoGuard,
  kGuardLost,
  kLockFileMoved,
  kRecordNotKept,
  kRecordNotWritten,
  kRecordNotReadToEnd,
  kStateNotWritten,

  // A run before this one that did not finish.
  kCutRunOf,
  kCutRunOfUnknownTime,
  kStoppedBeforeOpening,
  kStoppedInMain,
  kStoppedInArbitrage,
  kStoppedAfterStamps,

  // Parts of the lines below.
  kRunOf,
  kRunOfUnknownTime,
  kInParentheses,
  kAnotherProgram,
  kAProgram,
  kProgramProcess,
  kFileSystemType,

  // The checked start and the copies.
  kCannotSeeEveryProgram,
  kOpenLookingAgain,
  kCannotLookAt,
  kNotTheClientsFolder,
  kInUseRefused,
  kCannotRead,
  kRoomUnknown,
  kNoRoom,
  kCopyFailed,

  // The stop request and the console's end.
  kCannotWatchCtrlC,
  kConsoleClosed,
  kLoggedOff,
  kShuttingDown,
  kStopsHere,
  kStopsDuringUpgrade,
  kBeforeItsFirstStatement,
  kAtStep,
  kNextRunPutsBack,
  kWasNotChanged,

  // Put-backs, and what a run before left to put back.
  kCannotPutBack,
  kHalfUpgradeLeft,
  kIsOpenIn,
  kCannotBeLookedAt,
  kChangedSince,
  kOnCoarseTimes,
  kOnNetworkShare,
  kOnUnknownFileSystem,
  kCutRunChoice,
  kPendingChoice,
  kCopyMissing,
  kPutBackDone,
  kCannotOpenCopy,

  // --restore.
  kRestoreInUse,
  kNoCopyIn,
  kNoCopyBecause,
  kCannotRestore,
  kRestored,

  // The summary line.
  kSummary,
  kNoCopyMade,
  kCopiesIn,
  kOutcomeNotHere,
  kOutcomeNotTouched,
  kOutcomeLeftAsItWas,
  kOutcomePending,
  kOutcomeBegun,
  kOutcomePutBack,
  kOutcomeUpgraded,
  kOutcomeStampedUnread,
  kOutcomeUnread,
  kOutcomeAt,
  kCannotRemoveOldCopy,

  // The run's state.
  kStateNotKept,
  kStateUnreadable,

  // The tool's own reasons, where the system's words would mislead.
  kSymbolicLink,
  kLinkOrReparsePoint,
  kLinkJunctionOrReparsePoint,
  kHardLink,
  kNotAFolder,
  kNotAToolsFile,
  kNotAState,
  kNotReadWhole,
  kNothingWritten,
  kNotEveryByteWritten,
  kNoRuntimeDescriptor,
  kNoRuntimeStream,
  kNoSha256,
  kCopyDiffers,
  kFolderIsLinkOrFile,
  kFileIsLinkOrFolder,
  kFolderLock,
  kStopSignals,
  kConsoleStopEvents,
  // --status: the verdicts, then the lines on the folder, each database,
  // what the last run left of it, the copies kept and the last run.
  kStatusAtTargets,
  kStatusRunWouldChange,
  kStatusCannotBeRead,
  kStatusCompanionBeside,
  kStatusNotClientFolder,
  kStatusPutBackFromHere,
  kStatusCopyMissing,
  kStatusAwaitsChoice,
  kStatusPutBackPending,
  kStatusNotChecked,
  kVerdict,
  kStatusUnguarded,
  kFolderLine,
  kUnwritableFolder,
  kNotClientFolderDetail,
  kStandingLine,
  kStandingVersion,
  kStandingNoVersionRow,
  kStandingNoVersionTable,
  kStandingVerinfoUnread,
  kStandingProbeFailed,
  kStandingMissing,
  kStandingBesideOne,
  kStandingBesideMore,
  kStandingCannotOpen,
  kStandingNotOpened,
  kCompanionSize,
  kCompanionDetail,
  kTakesSteps,
  kTakesNoStep,
  kMakesOrderTables,
  kUpToDate,
  kNewerThanTarget,
  kRunThenStamps,
  kRunWithoutVerinfo,
  kRunRefusesMain,
  kRunRefusesUnlooked,
  kRunWouldFail,
  kRunWithoutVersionRow,
  kRunMakesVersionTable,
  kRunDoesNotCreate,
  kAtStepOfItsUpgrade,
  kBeforeTheFirstStatement,
  kChoice,
  kCutAsLeft,
  kCutChanged,
  kPendingAsLeft,
  kPendingChanged,
  kBegun,
  kBegunDone,
  kLeftOverInUse,
  kCopyFolderUnlooked,
  kCopyNotHeld,
  kCopyFolderGone,
  kPutBackFromHere,
  kNoneRead,
  kNoCopyKept,
  kCopiesKept,
  kCopyFolderHolds,
  kCopyFolderMissing,
  kCopyFolderEmpty,
  kStateUnreadableLine,
  kLastRun,
  kLastRunOfUnknownTime,
  kLastRunFinished,
  kLastRunCut,
  kLastRunCutWithoutCopy,
  kCutBeforeOpening,
  kCutDuringUpgradeOf,
  kCutAfterBothUpgrades,

  // The end of a double-clicked run.
  kPressAnyKey,

  kCount,
};

struct MessageText {
  Msg id;
  const char* english;
  const char* chinese;
};

// The table, in the order of Msg.
extern const MessageText kMessages[static_cast<std::size_t>(Msg::kCount)];

inline const MessageText& TextOf(Msg id) { return kMessages[static_cast<std::size_t>(id)]; }

#endif  // DBUPGRADE_MESSAGES_MESSAGE_TABLE_H_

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
  kNoGuard,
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

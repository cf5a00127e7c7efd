// The one desk package holds both builds, so that nobody has to find the
// client's bitness: the build started, when halvodb.dll beside it is of the
// other bitness, runs the other build in its place before it makes or takes
// anything. The system's part in other_build_posix.cpp (Linux has no other
// build) and other_build_win32.cpp.
#ifndef DBUPGRADE_HANDOVER_OTHER_BUILD_H_
#define DBUPGRADE_HANDOVER_OTHER_BUILD_H_

// The environment variable that a build sets, to its own bitness, for the
// build it hands over to, so that the two never hand over back and forth.
constexpr const char* kHandedOverVariable = "DBUPGRADE_HANDED_OVER_BY";

// Returns when this build is the one to run: halvodb.dll beside it is of
// its own bitness, missing or unreadable (the load then says why), this
// build was packed alone, or it was itself handed over to. Otherwise runs the
// other build beside its own file, once that file is found to be no link and
// the very program packed with it (build_pairing.h), with the same arguments,
// console, standard handles and current folder, and ends with that build's
// exit status; or ends with kExitNeedsAPerson, having said why in one line
// and made nothing, when it is missing, not that program, or cannot start.
void RunTheOtherBuildWhenTheLibraryNeedsIt();

#endif  // DBUPGRADE_HANDOVER_OTHER_BUILD_H_

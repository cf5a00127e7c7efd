// dbupgrade --status: where halvodb.dat and NewArbitrage.dat stand, what the
// last run left and what the next run will do, told without changing
// anything, ever, so that a desk-management script can tell from the exit
// status whether to run the upgrade. A database with a companion file beside
// it is not opened: the engine would finish its recovery on the open, which
// writes the file.
#ifndef DBUPGRADE_RUN_STATUS_H_
#define DBUPGRADE_RUN_STATUS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "copies/manifest.h"
#include "copies/put_back.h"
#include "messages/desk_text.h"
#include "recovery/left_over_plan.h"
#include "result/result_line.h"
#include "run/room_check.h"
#include "run_state/state_format.h"

// Where one database stands.
struct DatabaseLook {
  enum State {
    kVersion,          // its version row, read as a run reads it, holds `version`
    kNoVersionRow,     // NewArbitrage.dat: its version query succeeds without a row
    kNoVersionTable,   // no version read, and the verinfo probe finds no verinfo table
    kVerinfoUnread,    // no version read, though the verinfo probe finds verinfo there
    kProbeFailed,      // no version read, and the verinfo probe fails
    kMissing,          // there is no such file
    kEmptyFile,        // NewArbitrage.dat, an empty file alone: not opened, taken for kMissing
    kCannotLook,       // its status, or a companion's, cannot be had (`why`): not opened
    kBesideCompanion,  // `companions` lie beside it: not opened
    kCannotOpen,       // the open in mode 2 fails
    kNotOpened,        // NewArbitrage.dat, there in a folder without halvodb.dat
  };
  explicit DatabaseLook(State state_found, std::int32_t version_found = 0)
      : state(state_found), version(version_found) {}

  State state;
  std::int32_t version;                   // kVersion only
  std::vector<CompanionSize> companions;  // kBesideCompanion only
  DeskText why;                           // kCannotLook only
};

// A database the last run's state names, as found now.
struct LeftOverLook {
  FileFound file = FileFound::kAsLeft;
  DeskText unlike;            // why it is not as the tool left it; empty when it is
  DeskText programs;          // those that have it open; empty when none
  DeskText copy_not_as_made;  // the line when its copy is not as the tool made it
};

// A copy folder in dbupgrade-data/copies that the state names.
struct CopyFolderLook {
  std::string name;
  bool there = false;
  DeskText why;                    // when it could not be looked at
  std::vector<std::string> holds;  // the databases copied in it, halvodb.dat first
};

// What --status found, gathered without writing anything.
struct StatusFacts {
  DeskText folder;  // the current folder's full path
  // halvodb.dat kMissing: not a client folder, and neither database was opened.
  DatabaseLook main{DatabaseLook::kMissing};
  DatabaseLook arbitrage{DatabaseLook::kMissing};
  // The state that the last run left; not read without the guard, since a
  // run may then be writing it.
  enum class LastRun { kUnchecked, kNone, kUnreadable, kRead } last_run = LastRun::kNone;
  DeskText unreadable_why;  // kUnreadable only
  // kNone and kUnreadable: a copy folder that a run left unfinished, by its manifest.
  std::optional<UnfinishedCopies> unfinished;
  // Databases that a --restore cut short left half put back, by the
  // manifests; not looked for without the guard.
  std::vector<RestoreLeftBegun> restores_begun;
  RunState state;  // kRead only
  // kRead: each of state.databases as found now, in order.
  std::vector<LeftOverLook> left;
  // kRead: the copy folders that the state names, oldest first.
  std::vector<CopyFolderLook> copies;
  // The room that a run's checked start would find for the copies; none when
  // the databases' sizes cannot be had.
  std::optional<RoomCheck> room;
  // The line with which a run refuses databases that Windows redirects for
  // the client; empty when it keeps none elsewhere.
  DeskText redirected;
  // The line with which a run refuses a database or a companion that
  // another program has open; empty when none is.
  DeskText in_use;
};

struct StatusDescription {
  // Lines for standard output; in English plain ASCII but for the folder's path.
  DeskText text;
  int exit_status = 0;
  // The result line's reason and its words for each database.
  EndReason reason = EndReason::kDone;
  ResultDatabase main;
  ResultDatabase arbitrage;
};

// What to say of the folder: both databases, what the last run left of them
// and what a run would do with them, by the plans and the put-backs that the
// run follows, the room a run would refuse for want of, the copies kept and
// the last run; then the exit status that counts.
StatusDescription DescribeStatus(const StatusFacts& facts);

// Takes the folder's guard as a run does, waiting at most `guard_patience`
// while a run holds it (or, when it cannot be had in that time, says so on
// standard error and checks without it),
// loads the library, looks at both databases and their companions, reads the
// state and looks at the copies it names, the room for a run's copies and
// the databases' redirected copies;
// then, in a client folder, reads where each database without a companion
// stands (opened in mode 2 only, when it exists; each open closed again),
// lets the guard go and prints the description, then the result line
// (result/result_line.h). Returns its exit status; when the library cannot
// be used, returns none, having printed the result line alone, with the
// reason in `*error`.
std::optional<int> CheckStatus(std::chrono::milliseconds guard_patience, DeskText* error);

#endif  // DBUPGRADE_RUN_STATUS_H_

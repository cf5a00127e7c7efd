// The one table of each kind of word, with what each means: the manual's
// list (docs/operator-manual.md) is held against these lines by a test.
#include "result/result_words.h"

#include <cstddef>
#include <iterator>

namespace {

template <typename Key>
struct Word {
  Key key;
  const char* word;
};

constexpr Word<EndReason> kReasons[] = {
    {EndReason::kDone, "done"},                             // nothing is left to do
    {EndReason::kNoLibrary, "no-library"},                  // halvodb.dll cannot be used
    {EndReason::kInUse, "in-use"},                          // a file held for a moment
    {EndReason::kGuardLost, "guard-lost"},                  // dbupgrade.lock moved away
    {EndReason::kStopped, "stopped"},                       // Ctrl+C, a signal, the console's end
    {EndReason::kNotClientFolder, "not-client-folder"},     // no halvodb.dat
    {EndReason::kNoWriteAccess, "no-write-access"},         // access denied
    {EndReason::kReadOnly, "read-only"},                    // a read-only file or volume
    {EndReason::kNoRoom, "no-room"},                        // too little room for the copies
    {EndReason::kRoomUnknown, "room-unknown"},              // the room cannot be told
    {EndReason::kLink, "link"},                             // a database is a link or a second name
    {EndReason::kCannotLook, "cannot-look"},                // a file's status cannot be had
    {EndReason::kDamaged, "damaged"},                       // a database cannot be opened or read
    {EndReason::kVersionUnreadable, "version-unreadable"},  // halvodb.dat's version cannot be read
    {EndReason::kNoVerinfo, "no-verinfo"},                  // halvodb.dat has no verinfo table
    {EndReason::kRedirected, "redirected"},                 // Windows redirects the databases
    {EndReason::kCopyFailed, "copy-failed"},                // a copy could not be made
    {EndReason::kCopyUnreadable, "copy-unreadable"},        // a copy folder cannot be opened
    {EndReason::kNoCopy, "no-copy"},                        // no copy to put back
    {EndReason::kCopyMismatch, "copy-mismatch"},            // a copy unlike its manifest
    {EndReason::kRestoreFailed, "restore-failed"},          // a copy could not be put back
    {EndReason::kRestoreUnfinished, "restore-unfinished"},  // a --restore cut short
    {EndReason::kStampFailed, "stamp-failed"},              // an upgrade did not reach its stamp
    {EndReason::kCommitUnfinished, "commit-unfinished"},    // a statement's commit unfinished
    {EndReason::kPutBack, "put-back"},                      // the last run from here was put back
    {EndReason::kForeignWrite, "foreign-write"},            // another program wrote a database
    {EndReason::kCannotTell, "cannot-tell"},                // a cut run's database unverifiable
    {EndReason::kRecordUnreadable, "record-unreadable"},    // the record of unfinished work
    {EndReason::kHalfUpgradeLeft, "half-upgrade-left"},     // a put-back waits
    {EndReason::kUpgradeDue, "upgrade-due"},                // a run would change something
    {EndReason::kCompanion, "companion"},                   // a companion file beside a database
};

constexpr Word<DatabaseOutcome> kOutcomes[] = {
    {DatabaseOutcome::kUpgraded, "upgraded"},           // stamped, from another version
    {DatabaseOutcome::kUpToDate, "up-to-date"},         // at its target
    {DatabaseOutcome::kPutBack, "put-back"},            // put back from its copy
    {DatabaseOutcome::kLeft, "left"},                   // not stamped, nothing changed it
    {DatabaseOutcome::kHalfUpgraded, "half-upgraded"},  // its put-back waits
    {DatabaseOutcome::kInDoubt, "in-doubt"},            // another program wrote it meanwhile
    {DatabaseOutcome::kRestored, "restored"},           // --restore put it back
    {DatabaseOutcome::kAbsent, "absent"},               // not in this folder
    {DatabaseOutcome::kUntouched, "untouched"},         // the run did not reach it
    {DatabaseOutcome::kUpgrade, "upgrade"},             // a run would upgrade it
    {DatabaseOutcome::kUnreadable, "unreadable"},       // a run would be refused by it
    {DatabaseOutcome::kUnchecked, "unchecked"},         // not looked at
    {DatabaseOutcome::kInUse, "in-use"},                // a companion file beside it
    {DatabaseOutcome::kAwaitsChoice, "awaits-choice"},  // a cut run left it changed
};

template <typename Key, std::size_t N>
const char* FindWord(const Word<Key> (&table)[N], Key key) {
  for (const Word<Key>& entry : table) {
    if (entry.key == key) {
      return entry.word;
    }
  }
  // Every key has its line above; a word no script knows needs a person.
  return "unknown";
}

}  // namespace

const char* ReasonWord(EndReason reason) { return FindWord(kReasons, reason); }

const char* OutcomeWord(DatabaseOutcome outcome) { return FindWord(kOutcomes, outcome); }

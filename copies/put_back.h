// Putting a database back from its copy when its upgrade in this run does
// not reach its stamp, and the identity by which the tool tells that a
// database is still exactly as its last statement left it, and so may be put
// back without losing anything the client wrote. The system's part is in
// file_layer.h.
#ifndef DBUPGRADE_COPIES_PUT_BACK_H_
#define DBUPGRADE_COPIES_PUT_BACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "platform/system_error.h"

struct CompanionSize {
  std::string name;
  std::uint64_t size = 0;
};

// A database's file (its id, size and modification time) and the
// companions beside it (kCompanionSuffixes, those there, in that order).
struct DatabaseIdentity {
  FileStatus file;
  std::vector<CompanionSize> companions;
};

bool operator==(const DatabaseIdentity& a, const DatabaseIdentity& b);
bool operator!=(const DatabaseIdentity& a, const DatabaseIdentity& b);

// The identity of `database`, a file of the current folder, taken without
// opening it or its companions (StatusOf). A missing database is no failure.
bool IdentifyDatabase(const std::string& database, DatabaseIdentity* identity, SystemError* error);

// Puts `database`, a file of the current folder, back from the copies in
// `copy_folder`, where the copy of each file lies under the file's own name.
// The caller has closed the database's connection, and on Windows its own
// handle on it, which the rename over it needs. In order: moves the
// database's -journal and -wal (never -shm), those there, aside into
// `replaced` (an open folder other than `copy_folder`), never over a file
// there; renames the copies of those that were copied, then the database's,
// into place; syncs each file put back, the current folder and both folders.
// `*moved` names the companions moved aside. False with why at the first
// failure: what was done stays done.
bool PutBack(const std::string& database, const File& copy_folder, const File& replaced,
             std::vector<std::string>* moved, SystemError* error);

// The second half of PutBack, which finishes one cut between its renames:
// renames those copies of `database` and its companions still in
// `copy_folder` into place, companions first, and syncs each, the current
// folder and `copy_folder`. False with why at the first failure.
bool PutRemainingCopiesInPlace(const std::string& database, const File& copy_folder,
                               SystemError* error);

#endif  // DBUPGRADE_COPIES_PUT_BACK_H_

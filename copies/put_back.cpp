/*
 * Takes and compares a database's identity, and puts a database back by renaming its copies over
 * the current files. PutBack first clears the present companions out of the way, then brings in
 * the copied companions and the database last. A copy leaves its folder when it is renamed, so
 * what still lies there is what remains to be done; PutRemainingCopiesInPlace relies on this to
 * finish a cut run.
 */
#include "copies/put_back.h"

#include "files/companions.h"

namespace {

// Volume and file id reveal a file replaced by another of equal size and time.
bool SameStatus(const FileStatus& a, const FileStatus& b) {
  return a.exists == b.exists && a.volume == b.volume && a.file == b.file && a.size == b.size &&
         a.modified_ns == b.modified_ns;
}

// Renames the copy `name` of `copy_folder` over `name`, and syncs it.
bool PutInPlace(const File& copy_folder, const std::string& name, SystemError* error) {
  // The copy is opened before the rename, so the same handle still reaches the file for Sync once
  // its name has left the folder. If it cannot be opened, nothing is renamed.
  const File copy = OpenFileIn(copy_folder, name, error);
  return copy && ReplaceWith(copy_folder, name, name, error) && Sync(copy, error);
}

}  // namespace

bool operator==(const DatabaseIdentity& a, const DatabaseIdentity& b) {
  if (!SameStatus(a.file, b.file) || a.companions.size() != b.companions.size()) {
    return false;
  }
  // Comparing by position works because IdentifyDatabase adds companions in a fixed order.
  for (std::size_t i = 0; i < a.companions.size(); ++i) {
    if (a.companions[i].name != b.companions[i].name ||
        a.companions[i].size != b.companions[i].size) {
      return false;
    }
  }
  return true;
}

bool operator!=(const DatabaseIdentity& a, const DatabaseIdentity& b) { return !(a == b); }

bool IdentifyDatabase(const std::string& database, DatabaseIdentity* identity, SystemError* error) {
  *identity = DatabaseIdentity();
  if (!StatusOf(database, &identity->file, error)) {
    return false;
  }
  for (const char* suffix : kCompanionSuffixes) {
    const std::string name = database + suffix;
    FileStatus companion;
    if (!StatusOf(name, &companion, error)) {
      // Half an identity could match a file it does not describe.
      *identity = DatabaseIdentity();
      return false;
    }
    if (companion.exists) {
      identity->companions.push_back(CompanionSize{name, companion.size});
    }
  }
  return true;
}

bool PutBack(const std::string& database, const File& copy_folder, const File& replaced,
             std::vector<std::string>* moved, SystemError* error) {
  moved->clear();
  // Every present companion goes aside before any copy comes in, including one that has no copy:
  // left there, it would stand beside an older database it does not belong to.
  for (const char* suffix : kChangeCompanionSuffixes) {
    const std::string name = database + suffix;
    FileStatus companion;
    if (!StatusOf(name, &companion, error)) {
      return false;
    }
    if (companion.exists) {
      if (!MoveAside(name, replaced, error)) {
        return false;
      }
      // Recorded only after the move succeeded, so the list is right even when a later step fails.
      moved->push_back(name);
    }
  }
  for (const char* suffix : kChangeCompanionSuffixes) {
    const std::string name = database + suffix;
    FileStatus copy;
    if (!StatusIn(copy_folder, name, &copy, error)) {
      return false;
    }
    if (copy.exists && !PutInPlace(copy_folder, name, error)) {
      return false;
    }
  }
  // The database's copy is not looked for first, as a companion's is: it must be there.
  return PutInPlace(copy_folder, database, error) && SyncCurrentFolder(error) &&
         Sync(copy_folder, error) && Sync(replaced, error);
}

bool PutRemainingCopiesInPlace(const std::string& database, const File& copy_folder,
                               SystemError* error) {
  std::vector<std::string> names;
  for (const char* suffix : kChangeCompanionSuffixes) {
    names.push_back(database + suffix);
  }
  names.push_back(database);
  for (const std::string& name : names) {
    FileStatus copy;
    if (!StatusIn(copy_folder, name, &copy, error)) {
      return false;
    }
    // An absent copy is either already in place or was never made, so it is skipped; a repeated
    // call with none left only syncs the folders.
    if (copy.exists && !PutInPlace(copy_folder, name, error)) {
      return false;
    }
  }
  return SyncCurrentFolder(error) && Sync(copy_folder, error);
}

// The manifest of a copy folder (manifest_format.h) on disk: made at its full
// size with the folder, written in place and synced record by record, read
// back to tell what a run left and to check each copy before it is put back.
#ifndef DBUPGRADE_COPIES_MANIFEST_H_
#define DBUPGRADE_COPIES_MANIFEST_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "copies/manifest_format.h"
#include "files/file_layer.h"
#include "platform/system_error.h"

enum class ManifestRead { kRead, kMissing, kUnreadable };

// A copy folder's manifest open to append to; its owner closes it.
class ManifestFile {
 public:
  // Makes the manifest in `folder`, a new copy folder, at its full size with
  // its opening record, synced with the folder.
  bool Create(const File& folder, long process_id, std::time_t start_time, SystemError* why);
  // Opens the manifest that a run before left in `folder`, to add to.
  bool Open(const File& folder, SystemError* why);
  // `record` after the manifest's last, in its room while there is room,
  // synced.
  bool Append(const std::string& record, SystemError* why);
  // What the manifest holds, read through this handle.
  [[nodiscard]] ManifestRead Read(Manifest* manifest, SystemError* why) const;
  // Closes it now: on Windows a folder that holds an open file cannot go.
  void Close() { file_.Close(); }
  explicit operator bool() const { return static_cast<bool>(file_); }

 private:
  File file_;
  std::uint64_t size_ = 0;  // the file's
  ManifestEnd end_;         // where the next record goes
};

// The manifest of `folder`.
ManifestRead ReadManifest(const File& folder, Manifest* manifest, SystemError* why);

enum class CopyCheck { kMatches, kNoManifest, kNotRecorded, kDiffers, kCannotRead };

// Whether each copy of `database` and of its companions in `folder` is the
// one the manifest recorded, byte for byte: `manifest` when given, else the
// folder's read anew. `*which` names a copy that is not.
CopyCheck CheckCopies(const File& folder, const Manifest* manifest, const std::string& database,
                      std::string* which, SystemError* why);

// Whether `manifest` names `database` copied and neither stamped, put back
// nor restored.
bool LeftHalfUpgraded(const Manifest& manifest, const std::string& database);

// A copy folder whose manifest tells of a database left half upgraded
// (`database`), or cannot be read (`database` empty).
struct UnfinishedCopies {
  std::string folder;
  std::string database;
};

// The first copy folder of `copies` that a run left unfinished, by the
// manifests alone; none when every manifest is closed. A folder without a
// manifest was made by an earlier version of the tool and is passed over.
std::optional<UnfinishedCopies> FindUnfinishedCopies(const File& copies);

// The copy folders of `copies` whose manifest, read, records no copy: a run
// was cut while it made its first copy, before any write. None of their
// files is anyone's data.
std::vector<std::string> FindCopyFoldersWithoutCopies(const File& copies);

// The oldest copy folder of `copies` whose manifest, read, names a database
// (not a companion) left half upgraded: its copies are the databases as they
// were before the earliest run left unfinished. None when there is none.
std::optional<UnfinishedCopies> FindOldestHalfUpgrade(const File& copies);

// A database whose --restore from the copy folder `folder` began and was
// not recorded done: a stop or kill came between its renames.
struct RestoreLeftBegun {
  std::string folder;
  std::string database;
};

// Every such database of the copy folders of `copies`, oldest folder first.
std::vector<RestoreLeftBegun> FindRestoresLeftBegun(const File& copies);

// The newest copy folder of `copies` that a --restore began from; empty
// when none.
std::string FindNewestRestoredFrom(const File& copies);

#endif  // DBUPGRADE_COPIES_MANIFEST_H_

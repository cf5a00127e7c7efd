// The manifest of a run's copy folder, `manifest` beside the copies, as pure
// functions on its bytes. Its records are added, never rewritten: its opening
// record when the folder is made, a copy record for each database copied,
// synced before that database's first write, and a closing record once the
// database reached its stamp or was put back; and for --restore, a record
// synced before the first rename that puts a database back from its copy,
// and one once its copy is in place. Each record is one line that ends with
// its own checksum, so a record cut by a power failure reads as missing,
// never as another record:
//   dbupgrade-copies <version> <process> <start> ~<crc32>
//   copy <name> <size> <sha256> ~<crc32>
//   database <name> <volume> <file> <size> <modified> <version>|none ~<crc32>
//   closed <name> stamped|put-back ~<crc32>
//   restore-begun <name> ~<crc32>
//   restored <name> ~<crc32>
// The database record (from version 2 on) follows the copy records of a
// database and its companions, written with them: the database's file as
// it was copied and the version it had then. A reader passes over records
// it does not know, so a reader of version 1 reads a manifest of version 2
// as it reads its own.
// The file is made at its full size with its opening record, the room after
// it filled with line feeds, which every reader passes over as empty lines;
// each later record is written in place at the room's start, so that none
// needs room of the disk after the database's first write. A manifest
// without room (version 1's) is added to at its end.
// A database is half upgraded exactly when it has a copy record and neither
// a closing record nor a restored record; a --restore was cut between its
// renames when it has a restore-begun record without a restored record.
#ifndef DBUPGRADE_COPIES_MANIFEST_FORMAT_H_
#define DBUPGRADE_COPIES_MANIFEST_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "digest/sha256.h"

constexpr char kManifestName[] = "manifest";
// Its size as it is made: far more than a run's records take, each
// database's copies, closing and --restore's records together.
constexpr std::size_t kManifestSize = 8192;

enum class CopyClosed { kOpen, kStamped, kPutBack };

// A database's file when it was copied, as the file layer tells one file
// from another and a changed file from the same one, and its version then.
struct DatabaseAtCopy {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::optional<std::int32_t> version;  // none when it gave none
};

// How far a --restore went in putting the database back from this copy.
enum class CopyRestore { kNone, kBegun, kDone };

struct ManifestCopy {
  std::string name;  // the database's file name, and its copy's
  std::uint64_t size = 0;
  Sha256Digest digest{};
  CopyClosed closed = CopyClosed::kOpen;
  CopyRestore restore = CopyRestore::kNone;
  // A database's own copy in a manifest of version 2 on; none for a
  // companion, and in a manifest of version 1.
  std::optional<DatabaseAtCopy> at_copy;
};

struct Manifest {
  int version = 0;
  long process_id = 0;
  std::time_t start_time = 0;
  std::vector<ManifestCopy> copies;  // in the order they were copied
};

std::string FormatManifestOpening(long process_id, std::time_t start_time);
// The manifest as it is made: its opening record and the room after it, of
// kManifestSize bytes in all.
std::string FormatNewManifest(long process_id, std::time_t start_time);

// Where the next record of a manifest of `bytes` goes: past its last
// record, whole or torn, and the line feed that ends it.
struct ManifestEnd {
  std::uint64_t next = 0;
  // The last record is cut at the file's end without its line feed, which
  // the next record gives it first.
  bool line_feed_first = false;
};
ManifestEnd FindManifestEnd(const std::string& bytes);
std::string FormatCopyRecord(const ManifestCopy& copy);
// The database record of `name`, after its copy records.
std::string FormatDatabaseRecord(const std::string& name, const DatabaseAtCopy& at_copy);
std::string FormatClosedRecord(const std::string& name, CopyClosed how);
// The restore-begun record of `name` (kBegun) or its restored record (kDone).
std::string FormatRestoreRecord(const std::string& name, CopyRestore how);

// None when the opening record is not whole: nothing can be told then.
std::optional<Manifest> ParseManifest(const std::string& bytes);

// The copy of `name` that the manifest records, or null.
const ManifestCopy* FindCopy(const Manifest& manifest, const std::string& name);

#endif  // DBUPGRADE_COPIES_MANIFEST_FORMAT_H_

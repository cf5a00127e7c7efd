// The manifest of a run's copy folder, `manifest` beside the copies, as pure
// functions on its bytes. It is appended to, never rewritten: its opening
// record when the folder is made, a copy record for each database copied,
// synced before that database's first write, and a closing record once the
// database reached its stamp or was put back; and for --restore, a record
// synced before the first rename that puts a database back from its copy,
// and one once its copy is in place. Each record is one line that ends with
// its own checksum, so a record cut by a power failure reads as missing,
// never as another record:
//   dbupgrade-copies 1 <process> <start> ~<crc32>
//   copy <name> <size> <sha256> ~<crc32>
//   closed <name> stamped|put-back ~<crc32>
//   restore-begun <name> ~<crc32>
//   restored <name> ~<crc32>
// A database is half upgraded exactly when it has a copy record and neither
// a closing record nor a restored record; a --restore was cut between its
// renames when it has a restore-begun record without a restored record.
#ifndef DBUPGRADE_COPIES_MANIFEST_FORMAT_H_
#define DBUPGRADE_COPIES_MANIFEST_FORMAT_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "digest/sha256.h"

constexpr char kManifestName[] = "manifest";

enum class CopyClosed { kOpen, kStamped, kPutBack };

// How far a --restore went in putting the database back from this copy.
enum class CopyRestore { kNone, kBegun, kDone };

struct ManifestCopy {
  std::string name;  // the database's file name, and its copy's
  std::uint64_t size = 0;
  Sha256Digest digest{};
  CopyClosed closed = CopyClosed::kOpen;
  CopyRestore restore = CopyRestore::kNone;
};

struct Manifest {
  long process_id = 0;
  std::time_t start_time = 0;
  std::vector<ManifestCopy> copies;  // in the order they were copied
};

std::string FormatManifestOpening(long process_id, std::time_t start_time);
std::string FormatCopyRecord(const ManifestCopy& copy);
std::string FormatClosedRecord(const std::string& name, CopyClosed how);
// The restore-begun record of `name` (kBegun) or its restored record (kDone).
std::string FormatRestoreRecord(const std::string& name, CopyRestore how);

// None when the opening record is not whole: nothing can be told then.
std::optional<Manifest> ParseManifest(const std::string& bytes);

// The copy of `name` that the manifest records, or null.
const ManifestCopy* FindCopy(const Manifest& manifest, const std::string& name);

#endif  // DBUPGRADE_COPIES_MANIFEST_FORMAT_H_

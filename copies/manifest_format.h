// The manifest of a run's copy folder, `manifest` beside the copies, as pure
// functions on its bytes. It is appended to, never rewritten: its opening
// record when the folder is made, a copy record for each database copied,
// synced before that database's first write, and a closing record once the
// database reached its stamp or was put back. Each record is one line that
// ends with its own checksum, so a record cut by a power failure reads as
// missing, never as another record:
//   dbupgrade-copies 1 <process> <start> ~<crc32>
//   copy <name> <size> <sha256> ~<crc32>
//   closed <name> stamped|put-back ~<crc32>
// A database is half upgraded exactly when it has a copy record and no
// closing record.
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

struct ManifestCopy {
  std::string name;  // the database's file name, and its copy's
  std::uint64_t size = 0;
  Sha256Digest digest{};
  CopyClosed closed = CopyClosed::kOpen;
};

struct Manifest {
  long process_id = 0;
  std::time_t start_time = 0;
  std::vector<ManifestCopy> copies;  // in the order they were copied
};

std::string FormatManifestOpening(long process_id, std::time_t start_time);
std::string FormatCopyRecord(const ManifestCopy& copy);
std::string FormatClosedRecord(const std::string& name, CopyClosed how);

// None when the opening record is not whole: nothing can be told then.
std::optional<Manifest> ParseManifest(const std::string& bytes);

// The copy of `name` that the manifest records, or null.
const ManifestCopy* FindCopy(const Manifest& manifest, const std::string& name);

#endif  // DBUPGRADE_COPIES_MANIFEST_FORMAT_H_

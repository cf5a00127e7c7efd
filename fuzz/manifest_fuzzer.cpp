// A copy folder's manifest, read from a file that anyone who can write the
// folder may have put there: any bytes read as no manifest or as one whose
// records, written again, read back as the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "copies/manifest_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<Manifest> read =
      ParseManifest(std::string(reinterpret_cast<const char*>(data), size));
  if (!read) {
    return 0;
  }
  std::string again = FormatManifestOpening(read->process_id, read->start_time);
  for (const ManifestCopy& copy : read->copies) {
    // Only a plain file name is ever read: no path, nothing that breaks a line.
    if (copy.name.empty() || copy.name.find_first_of(" \n/\\") != std::string::npos) {
      std::abort();
    }
    again += FormatCopyRecord(copy);
    if (copy.at_copy) {
      again += FormatDatabaseRecord(copy.name, *copy.at_copy);
    }
    if (copy.closed != CopyClosed::kOpen) {
      again += FormatClosedRecord(copy.name, copy.closed);
    }
    if (copy.restore != CopyRestore::kNone) {
      again += FormatRestoreRecord(copy.name, CopyRestore::kBegun);
    }
    if (copy.restore == CopyRestore::kDone) {
      again += FormatRestoreRecord(copy.name, CopyRestore::kDone);
    }
  }
  const std::optional<Manifest> reread = ParseManifest(again);
  if (!reread || reread->process_id != read->process_id || reread->start_time != read->start_time ||
      reread->copies.size() != read->copies.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < read->copies.size(); ++i) {
    const ManifestCopy& a = read->copies[i];
    const ManifestCopy& b = reread->copies[i];
    if (a.name != b.name || a.size != b.size || a.digest != b.digest || a.closed != b.closed ||
        a.restore != b.restore || a.at_copy.has_value() != b.at_copy.has_value() ||
        (a.at_copy &&
         (a.at_copy->volume != b.at_copy->volume || a.at_copy->file != b.at_copy->file ||
          a.at_copy->size != b.at_copy->size || a.at_copy->modified_ns != b.at_copy->modified_ns ||
          a.at_copy->version != b.at_copy->version))) {
      std::abort();
    }
  }
  return 0;
}

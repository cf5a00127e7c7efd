// The progress file of a copy folder (progress_format.h) on disk: made at its
// full size with the folder's first copy, written in place before each
// statement, read back to tell how far a cut run went.
#ifndef DBUPGRADE_PROGRESS_PROGRESS_FILE_H_
#define DBUPGRADE_PROGRESS_PROGRESS_FILE_H_

#include <optional>

#include "files/file_layer.h"
#include "platform/system_error.h"
#include "progress/progress_format.h"

// A copy folder's progress file open to write; its owner closes it.
class ProgressFile {
 public:
  // Makes it in `folder`, a new copy folder, at its full size, synced with
  // the folder, so that a disk that fills later cannot stop its writes.
  bool Create(const File& folder, SystemError* why);
  // Writes `progress` as the next slot, not synced: a kill leaves it in the
  // system's cache, and only a power failure can lose it.
  bool Write(Progress progress, SystemError* why);
  void Close() { file_.Close(); }
  explicit operator bool() const { return static_cast<bool>(file_); }

 private:
  File file_;
  std::uint64_t sequence_ = 0;
};

// The newest whole slot of `folder`'s progress file; none when there is no
// file or no whole slot, or it cannot be read.
std::optional<Progress> ReadProgress(const File& folder);

#endif  // DBUPGRADE_PROGRESS_PROGRESS_FILE_H_

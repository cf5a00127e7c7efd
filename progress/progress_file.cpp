/*
 * Holds the open file and the number of its last write. Create has to come before Write, as it
 * makes the file and starts the count at 0.
 */
#include "progress/progress_file.h"

#include <string>

bool ProgressFile::Create(const File& folder, SystemError* why) {
  file_ = CreateNewFileIn(folder, kProgressName, why);
  const std::string zeros(kProgressFileSize, '\0');
  // The file is synced before its folder, and the first failure ends the chain. Blocks of zeros
  // hold no seal, so a file not yet written to reads back as no progress.
  if (!file_ || !WriteAt(file_, 0, zeros.data(), zeros.size(), why) || !Sync(file_, why) ||
      !Sync(folder, why)) {
    file_.Close();
    return false;
  }
  sequence_ = 0;
  return true;
}

bool ProgressFile::Write(Progress progress, SystemError* why) {
  // Replaces the caller's number: the first write gets 1 and goes to offset 4096.
  progress.sequence = ++sequence_;
  const std::string slot = FormatProgressSlot(progress);
  return WriteAt(file_, ProgressSlotOffset(progress.sequence), slot.data(), slot.size(), why);
}

std::optional<Progress> ReadProgress(const File& folder) {
  SystemError why;
  const File file = OpenFileIn(folder, kProgressName, &why);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadBytesAt(file, 0, kProgressFileSize, &bytes, &why)) {
    return std::nullopt;
  }
  return PickProgress(bytes);
}

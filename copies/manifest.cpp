#include "copies/manifest.h"

#include <algorithm>
#include <utility>

#include "copies/database_copy.h"
#include "files/companions.h"

namespace {

// A manifest holds a few records; more is no manifest of this tool's.
constexpr std::size_t kManifestLimit = std::size_t{64} * 1024;

bool IsCompanionName(const std::string& name) {
  for (const char* suffix : kChangeCompanionSuffixes) {
    const std::string ending(suffix);
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ManifestFile::Create(const File& folder, long process_id, std::time_t start_time,
                          SystemError* why) {
  file_ = CreateNewFileIn(folder, kManifestName, why);
  const std::string bytes = FormatNewManifest(process_id, start_time);
  if (!file_ || !WriteAt(file_, 0, bytes.data(), bytes.size(), why) || !Sync(file_, why) ||
      !Sync(folder, why)) {
    file_.Close();
    return false;
  }
  size_ = bytes.size();
  end_ = FindManifestEnd(bytes);
  return true;
}

bool ManifestFile::Open(const File& folder, SystemError* why) {
  std::string bytes;
  {
    // Read through a handle of its own: the one to write may not read.
    const File reading = OpenFileIn(folder, kManifestName, why);
    FileStatus status;
    if (!reading || !StatusOfOpen(reading, &status, why) || status.size > kManifestLimit ||
        !ReadBytesAt(reading, 0, static_cast<std::size_t>(status.size), &bytes, why)) {
      return false;
    }
  }
  file_ = OpenFileToWriteIn(folder, kManifestName, why);
  if (!file_) {
    return false;
  }
  size_ = bytes.size();
  end_ = FindManifestEnd(bytes);
  return true;
}

bool ManifestFile::Append(const std::string& record, SystemError* why) {
  const std::string line = end_.line_feed_first ? "\n" + record : record;
  // In the room while it holds the record whole; past the file's end only
  // when it does not, as in a manifest made without room.
  const std::uint64_t at = end_.next + line.size() <= size_ ? end_.next : size_;
  if (!WriteAt(file_, at, line.data(), line.size(), why) || !Sync(file_, why)) {
    return false;
  }
  size_ = std::max(size_, at + line.size());
  end_ = ManifestEnd{at + line.size(), false};
  return true;
}

namespace {

ManifestRead ReadManifestThrough(const File& file, Manifest* manifest, SystemError* why) {
  FileStatus status;
  if (!StatusOfOpen(file, &status, why) || status.size > kManifestLimit) {
    return ManifestRead::kUnreadable;
  }
  std::string bytes(static_cast<std::size_t>(status.size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (!ReadAt(file, done, &bytes[done], bytes.size() - done, &got, why) || got == 0) {
      return ManifestRead::kUnreadable;
    }
    done += got;
  }
  const std::optional<Manifest> read = ParseManifest(bytes);
  if (!read) {
    return ManifestRead::kUnreadable;
  }
  *manifest = *read;
  return ManifestRead::kRead;
}

}  // namespace

ManifestRead ManifestFile::Read(Manifest* manifest, SystemError* why) const {
  return ReadManifestThrough(file_, manifest, why);
}

ManifestRead ReadManifest(const File& folder, Manifest* manifest, SystemError* why) {
  FileStatus status;
  if (!StatusIn(folder, kManifestName, &status, why)) {
    return ManifestRead::kUnreadable;
  }
  if (!status.exists) {
    return ManifestRead::kMissing;
  }
  const File file = OpenFileIn(folder, kManifestName, why);
  return file ? ReadManifestThrough(file, manifest, why) : ManifestRead::kUnreadable;
}

CopyCheck CheckCopies(const File& folder, const Manifest* manifest_read,
                      const std::string& database, std::string* which, SystemError* why) {
  Manifest manifest;
  *which = kManifestName;
  if (manifest_read != nullptr) {
    manifest = *manifest_read;
  } else if (ReadManifest(folder, &manifest, why) != ManifestRead::kRead) {
    return CopyCheck::kNoManifest;
  }
  std::vector<std::string> names = {database};
  for (const char* suffix : kChangeCompanionSuffixes) {
    names.push_back(database + suffix);
  }
  for (const std::string& name : names) {
    *which = name;
    FileStatus status;
    if (!StatusIn(folder, name, &status, why)) {
      return CopyCheck::kCannotRead;
    }
    const ManifestCopy* recorded = FindCopy(manifest, name);
    if (!status.exists) {
      continue;  // never copied, or already renamed into place by a put-back
    }
    if (recorded == nullptr) {
      return CopyCheck::kNotRecorded;
    }
    const File copy = OpenFileIn(folder, name, why);
    std::uint64_t size = 0;
    Sha256Digest digest{};
    if (!copy || !DigestFile(copy, &size, &digest, why)) {
      return CopyCheck::kCannotRead;
    }
    if (size != recorded->size || digest != recorded->digest) {
      return CopyCheck::kDiffers;
    }
  }
  return CopyCheck::kMatches;
}

bool LeftHalfUpgraded(const Manifest& manifest, const std::string& database) {
  const ManifestCopy* copy = FindCopy(manifest, database);
  return copy != nullptr && copy->closed == CopyClosed::kOpen &&
         copy->restore != CopyRestore::kDone;
}

namespace {

// The copy folders of `copies`, oldest first, with what each manifest that
// can be read holds.
std::vector<std::pair<std::string, Manifest>> ReadEveryManifest(const File& copies) {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, Manifest>> read;
  SystemError why;
  if (!ListFolder(copies, &names, &why)) {
    return read;
  }
  std::sort(names.begin(), names.end(), CopyFolderOlder);
  for (const std::string& name : names) {
    Manifest manifest;
    const File folder = IsCopyFolderName(name) ? OpenFolderIn(copies, name, &why) : File();
    if (folder && ReadManifest(folder, &manifest, &why) == ManifestRead::kRead) {
      read.emplace_back(name, manifest);
    }
  }
  return read;
}

}  // namespace

std::optional<UnfinishedCopies> FindOldestHalfUpgrade(const File& copies) {
  for (const auto& folder : ReadEveryManifest(copies)) {
    for (const ManifestCopy& copy : folder.second.copies) {
      if (!IsCompanionName(copy.name) && LeftHalfUpgraded(folder.second, copy.name)) {
        return UnfinishedCopies{folder.first, copy.name};
      }
    }
  }
  return std::nullopt;
}

std::vector<RestoreLeftBegun> FindRestoresLeftBegun(const File& copies) {
  std::vector<RestoreLeftBegun> begun;
  for (const auto& folder : ReadEveryManifest(copies)) {
    for (const ManifestCopy& copy : folder.second.copies) {
      if (copy.restore == CopyRestore::kBegun) {
        begun.push_back(RestoreLeftBegun{folder.first, copy.name});
      }
    }
  }
  return begun;
}

std::string FindNewestRestoredFrom(const File& copies) {
  std::string newest;
  for (const auto& folder : ReadEveryManifest(copies)) {
    for (const ManifestCopy& copy : folder.second.copies) {
      if (copy.restore != CopyRestore::kNone) {
        newest = folder.first;
      }
    }
  }
  return newest;
}

std::vector<std::string> FindCopyFoldersWithoutCopies(const File& copies) {
  std::vector<std::string> names;
  std::vector<std::string> empty;
  SystemError why;
  if (!ListFolder(copies, &names, &why)) {
    return empty;
  }
  for (const std::string& name : names) {
    const File folder = IsCopyFolderName(name) ? OpenFolderIn(copies, name, &why) : File();
    Manifest manifest;
    if (folder && ReadManifest(folder, &manifest, &why) == ManifestRead::kRead &&
        manifest.copies.empty()) {
      empty.push_back(name);
    }
  }
  return empty;
}

std::optional<UnfinishedCopies> FindUnfinishedCopies(const File& copies) {
  std::vector<std::string> names;
  SystemError why;
  if (!ListFolder(copies, &names, &why)) {
    return UnfinishedCopies{};
  }
  std::sort(names.begin(), names.end(), CopyFolderOlder);
  for (const std::string& name : names) {
    if (!IsCopyFolderName(name)) {
      continue;
    }
    const File folder = OpenFolderIn(copies, name, &why);
    Manifest manifest;
    const ManifestRead read =
        folder ? ReadManifest(folder, &manifest, &why) : ManifestRead::kUnreadable;
    if (read == ManifestRead::kUnreadable) {
      return UnfinishedCopies{name, std::string()};
    }
    for (const ManifestCopy& copy : manifest.copies) {
      if (!IsCompanionName(copy.name) && read == ManifestRead::kRead &&
          LeftHalfUpgraded(manifest, copy.name)) {
        return UnfinishedCopies{name, copy.name};
      }
    }
  }
  return std::nullopt;
}

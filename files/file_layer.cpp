/*
 * Joins the platform layer's single calls into whole steps: a file replaced through a made one,
 * dropped if its writing fails, and a read repeated until all its bytes are there.
 */
#include "files/file_layer.h"

#include <utility>

void DropDataFile(const File& folder, MadeFile made) {
  // Closed first, since Windows can refuse to remove an open file.
  made.file.Close();
  RemoveDataFile(folder, made.name.c_str());
}

bool ReplaceDataFile(const File& folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why) {
  const std::string made = std::string(name) + ".new";
  MadeFile file = CreateDataFile(folder, made.c_str(), why);
  if (!file.file) {
    return false;
  }
  if (!WriteDataFile(file, bytes.data(), bytes.size(), why)) {
    DropDataFile(folder, std::move(file));
    return false;
  }
  return PutDataFileInPlace(folder, std::move(file), name, Target::kInTheFolder, sync, why);
}

bool ReadBytesAt(const File& file, std::uint64_t offset, std::size_t size, std::string* bytes,
                 SystemError* error) {
  bytes->assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    if (!ReadAt(file, offset + done, &(*bytes)[done], size - done, &got, error)) {
      return false;
    }
    // The file's end: 10 bytes asked at offset 4 of a 9-byte file leave 5 in `*bytes`, and that is
    // a success.
    if (got == 0) {
      break;
    }
    done += got;
  }
  bytes->resize(done);
  return true;
}

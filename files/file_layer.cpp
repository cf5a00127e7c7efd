#include "files/file_layer.h"

#include <utility>

void DropDataFile(const File& folder, MadeFile made) {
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

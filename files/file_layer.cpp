#include "files/file_layer.h"

#include <utility>

void DropDataFile(const File& folder, File file, const char* name) {
  file.Close();
  RemoveDataFile(folder, name);
}

bool ReplaceDataFile(const File& folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why) {
  const std::string made = std::string(name) + ".new";
  File file = CreateDataFile(folder, made.c_str(), why);
  if (!file) {
    return false;
  }
  if (!WriteDataFile(file, made.c_str(), bytes.data(), bytes.size(), why)) {
    DropDataFile(folder, std::move(file), made.c_str());
    return false;
  }
  return PutDataFileInPlace(folder, std::move(file), made.c_str(), name, Target::kInTheFolder, sync,
                            why);
}

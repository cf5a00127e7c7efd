#include "files/data_folder.h"

bool ReplaceDataFile(SystemHandle folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why) {
  const std::string made = std::string(name) + ".new";
  const SystemHandle file = CreateDataFile(folder, made.c_str(), why);
  if (file == kNoHandle) {
    return false;
  }
  if (!WriteDataFile(file, made.c_str(), bytes.data(), bytes.size(), why)) {
    DropDataFile(folder, file, made.c_str());
    return false;
  }
  return PutDataFileInPlace(folder, file, made.c_str(), name, Target::kInTheFolder, sync, why);
}

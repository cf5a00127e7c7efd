// The file layer's deletes while another program (a scanner, an indexer)
// still holds the file: the name is free again at once, and nothing is left
// in the folder once that program lets go.
#include "files/file_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/fresh_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct HeldCase {
  const char* what;
  // Removes `name` of the tool's folder `folder` and makes it again, with the bytes "new".
  std::function<bool(const File& folder, const char* name, SystemError* why)> remake;
};

class HeldNameTest : public InFreshFolder, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldNameTest, IsMadeAgainAtOnceAndLeavesNothingBehind) {
  SystemError why;
  const File folder = OpenDataFolder(true, &why);
  ASSERT_TRUE(folder) << Describe(why);
  WriteFile(DataFilePath("held"), "old");
  File holder = OpenFileIn(folder, "held", &why);
  ASSERT_TRUE(holder) << Describe(why);

  ASSERT_TRUE(GetParam().remake(folder, "held", &why)) << Describe(why);
  EXPECT_EQ(FileBytes(DataFilePath("held")), "new");

  holder.Close();
  EXPECT_EQ(NamesIn(kDataFolderName), std::vector<std::string>{"held"});
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, HeldNameTest,
    testing::Values(HeldCase{"RemovedAndCreatedNew",
                             [](const File& folder, const char* name, SystemError* why) {
                               if (!RemoveFileIn(folder, name, why)) {
                                 return false;
                               }
                               const File made = CreateNewFileIn(folder, name, why);
                               return made && WriteAt(made, 0, "new", 3, why);
                             }},
                    HeldCase{"MadeAfreshOverAStaleOne",
                             [](const File& folder, const char* name, SystemError* why) {
                               MadeFile made = CreateDataFile(folder, name, why);
                               return made.file && WriteDataFile(made, "new", 3, why);
                             }}),
    [](const testing::TestParamInfo<HeldCase>& param) { return param.param.what; });

}  // namespace

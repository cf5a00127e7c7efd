// Loading by the tool's own folder, the way for systems that refuse
// LOAD_LIBRARY_SEARCH_*: this program sits beside a halvodb.dll of its own,
// and a copy planted in the current folder must not be taken instead.
#include <gtest/gtest.h>

#include <string>

#include "dblib/library_abi.h"
#include "dblib/library_loader_win32.h"

namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of("\\/") + 1);
}

TEST(OwnFolderLoading, TakesTheLibraryBesideTheProgramNotTheOneInTheCurrentFolder) {
  const std::string own_folder = FolderOf(ModulePath(nullptr));
  char temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string planted_folder =
      std::string(temp) + "dbupgrade-planted-" + std::to_string(GetCurrentProcessId()) + "\\";
  const std::string planted = planted_folder + "halvodb.dll";
  ASSERT_TRUE(CreateDirectoryA(planted_folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA((own_folder + "halvodb.dll").c_str(), planted.c_str(), TRUE));
  char previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(planted_folder.c_str()));

  HMODULE library = LoadDatabaseLibraryFromOwnFolder();
  const DWORD error = GetLastError();

  SetCurrentDirectoryA(previous);
  ASSERT_NE(library, nullptr) << "error " << error;
  EXPECT_EQ(ModulePath(library), own_folder + "halvodb.dll");
  EXPECT_NE(GetProcAddress(library, kFactoryName), nullptr);
  FreeLibrary(library);
  DeleteFileA(planted.c_str());
  RemoveDirectoryA(planted_folder.c_str());
}

}  // namespace

// Loading by the tool's own folder, the way for systems that refuse
// LOAD_LIBRARY_SEARCH_*: this program sits beside a halvodb.dll of its own,
// and a copy planted in the current folder must not be taken instead. The
// build runs it from a short folder and from one whose path is longer than
// MAX_PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dblib/library_abi.h"
#include "dblib/library_loader_win32.h"

namespace {

// Large enough for any Windows path, so that a deep folder is not cut short.
std::wstring ModulePath(HMODULE module) {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

TEST(OwnFolderLoading, TakesTheLibraryBesideTheProgramNotTheOneInTheCurrentFolder) {
  const std::wstring own_folder = FolderOf(ModulePath(nullptr));
  ASSERT_FALSE(own_folder.empty());
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring planted_folder =
      std::wstring(temp) + L"dbupgrade-planted-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  const std::wstring planted = planted_folder + L"halvodb.dll";
  ASSERT_TRUE(CreateDirectoryW(planted_folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((own_folder + L"halvodb.dll").c_str(), planted.c_str(), TRUE));
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(planted_folder.c_str()));

  HMODULE library = LoadDatabaseLibraryFromOwnFolder();
  const DWORD error = GetLastError();

  SetCurrentDirectoryW(previous);
  DeleteFileW(planted.c_str());
  RemoveDirectoryW(planted_folder.c_str());
  ASSERT_NE(library, nullptr) << "error " << error << " in " << own_folder;
  EXPECT_EQ(ModulePath(library), own_folder + L"halvodb.dll");
  EXPECT_NE(GetProcAddress(library, kFactoryName), nullptr);
  FreeLibrary(library);
}

// A reader with GetModuleFileNameW's contract over a name of the given length:
// what fits, and the buffer's size when the name was cut short.
DWORD ReadNameOfLength(std::size_t length, wchar_t* buffer, DWORD size) {
  const std::size_t written = std::min<std::size_t>(length, size - 1);
  std::fill_n(buffer, written, L'a');
  buffer[written] = L'\0';
  return length < size ? static_cast<DWORD>(length) : size;
}

TEST(OwnFolderLoading, ReadsNamesUpToTheLongestPathWindowsAllows) {
  for (const std::size_t length : {1u, 259u, 260u, 16639u, 16640u, 20000u, 32767u}) {
    const std::wstring name = ReadWholeName(
        [length](wchar_t* buffer, DWORD size) { return ReadNameOfLength(length, buffer, size); });
    EXPECT_EQ(name, std::wstring(length, L'a')) << length << " characters";
  }
}

TEST(OwnFolderLoading, GivesNoNameForOneLongerThanAnyPath) {
  SetLastError(0);
  EXPECT_EQ(ReadWholeName(
                [](wchar_t* buffer, DWORD size) { return ReadNameOfLength(32768, buffer, size); }),
            L"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(OwnFolderLoading, GivesNoNameWhenTheReadFails) {
  EXPECT_EQ(ReadWholeName([](wchar_t*, DWORD) { return DWORD{0}; }), L"");
}

}  // namespace

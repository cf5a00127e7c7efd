// What the Windows in-use check sees: any other handle that reads or writes
// the file, this process's own among them; and, for a file in use, the
// client, named when its executable lies in the current folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "in_use/in_use.h"
#include "tests/unit/child_process.h"
#include "tests/unit/fresh_folder.h"

namespace {

using InUseWin32Test = InFreshFolder;

TEST_F(InUseWin32Test, AProgramRunFromThisFolderIsNamedAsTheClient) {
  WriteFile("halvodb.dat", "bytes");
  std::filesystem::copy_file(HelperProgram("hold_file"), folder_ / "client.exe");
  ChildProcess client((folder_ / "client.exe").string(), {"halvodb.dat"});
  ASSERT_EQ(client.ReadLine(), "held");
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_TRUE(use.in_use);
  ASSERT_EQ(use.programs.size(), 1u);
  EXPECT_EQ(use.programs[0].pid, client.pid());
  EXPECT_EQ(use.programs[0].name, "client.exe");
}

TEST_F(InUseWin32Test, AHolderRunFromElsewhereIsInUseWithoutAName) {
  WriteFile("halvodb.dat", "bytes");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat"});
  ASSERT_EQ(holder.ReadLine(), "held");
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_TRUE(use.in_use);
  EXPECT_TRUE(use.programs.empty());
}

// So the tool closes its own handle on a database before it looks.
TEST_F(InUseWin32Test, ThisProcesssOwnReadingHandleCounts) {
  WriteFile("halvodb.dat", "bytes");
  HANDLE own = CreateFileW(L"halvodb.dat", GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CheckFileInUse("halvodb.dat").in_use);
  CloseHandle(own);
  EXPECT_FALSE(CheckFileInUse("halvodb.dat").in_use);
}

}  // namespace

// The Windows table of file systems by the name the volume gives, and
// whether it is remote: a share is never trusted, whatever its server's
// file system.
#include <gtest/gtest.h>

#include "files/file_system_kind.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

struct Case {
  const char* name;
  bool remote;
  FileSystemClass what;
};

class FileSystemKindWin32Test : public testing::TestWithParam<Case> {};

TEST_P(FileSystemKindWin32Test, ClassifiesByNameAndRemoteness) {
  FileSystemFacts facts;
  facts.name = GetParam().name;
  facts.remote = GetParam().remote;
  EXPECT_EQ(ClassifyFileSystem(facts).what, GetParam().what);
}

// The rows probe the edges of the match: "ntfs" shows that letter case does not count, "NTFSX" and
// "NTF" that a longer or shorter name is not taken for NTFS. The flag outranks the name: NTFS with
// remote true gives kNetwork, not kLocalFineTimes.
INSTANTIATE_TEST_SUITE_P(Table, FileSystemKindWin32Test,
                         testing::Values(Case{"NTFS", false, FileSystemClass::kLocalFineTimes},
                                         Case{"ntfs", false, FileSystemClass::kLocalFineTimes},
                                         Case{"ReFS", false, FileSystemClass::kLocalFineTimes},
                                         Case{"FAT", false, FileSystemClass::kCoarseTimes},
                                         Case{"FAT32", false, FileSystemClass::kCoarseTimes},
                                         Case{"exFAT", false, FileSystemClass::kCoarseTimes},
                                         Case{"NTFS", true, FileSystemClass::kNetwork},
                                         Case{"FAT32", true, FileSystemClass::kNetwork},
                                         Case{"NTFSX", false, FileSystemClass::kUnknown},
                                         Case{"NTF", false, FileSystemClass::kUnknown},
                                         Case{"UDF", false, FileSystemClass::kUnknown},
                                         Case{"", false, FileSystemClass::kUnknown}));

using FileSystemKindOfTest = InFreshFolder;

// The tests' folder lies on a local disk, NTFS as Wine names its drives.
TEST_F(FileSystemKindOfTest, ALocalDiskIsNtfsAndTrusted) {
  WriteFile("halvodb.dat", "bytes");
  FileSystemKind kind;
  SystemError error;
  ASSERT_TRUE(FileSystemKindOf("halvodb.dat", &kind, &error)) << Describe(error);
  EXPECT_EQ(kind.what, FileSystemClass::kLocalFineTimes) << kind.name.English();
  EXPECT_EQ(kind.name.English(), "NTFS");
}

TEST_F(FileSystemKindOfTest, FailsForAMissingFileNamingIt) {
  FileSystemKind kind;
  SystemError error;
  // Nothing is written first, so the name is missing from the fresh folder; the error must carry
  // the path as it was passed in.
  EXPECT_FALSE(FileSystemKindOf("halvodb.dat", &kind, &error));
  EXPECT_EQ(error.context, "halvodb.dat");
}

}  // namespace

// The Linux table of file systems by statfs's f_type: local ones that keep
// fine modification times, FAT's, network shares, and the rest not trusted.
#include <gtest/gtest.h>

#include "files/file_system_kind.h"

namespace {

struct Case {
  std::uint64_t type;
  FileSystemClass what;
  const char* name;
};

class FileSystemKindPosixTest : public testing::TestWithParam<Case> {};

TEST_P(FileSystemKindPosixTest, ClassifiesByType) {
  FileSystemFacts facts;
  facts.type = GetParam().type;
  const FileSystemKind kind = ClassifyFileSystem(facts);
  EXPECT_EQ(kind.what, GetParam().what);
  EXPECT_EQ(kind.name.English(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileSystemKindPosixTest,
    testing::Values(Case{0xEF53, FileSystemClass::kLocalFineTimes, "ext4"},
                    Case{0x58465342, FileSystemClass::kLocalFineTimes, "xfs"},
                    Case{0x9123683E, FileSystemClass::kLocalFineTimes, "btrfs"},
                    Case{0x01021994, FileSystemClass::kLocalFineTimes, "tmpfs"},
                    Case{0x794C7630, FileSystemClass::kLocalFineTimes, "overlay"},
                    Case{0x4D44, FileSystemClass::kCoarseTimes, "vfat"},
                    Case{0x2011BAB0, FileSystemClass::kCoarseTimes, "exfat"},
                    Case{0x6969, FileSystemClass::kNetwork, "nfs"},
                    Case{0xFF534D42, FileSystemClass::kNetwork, "cifs"},
                    Case{0xFE534D42, FileSystemClass::kNetwork, "smb2"},
                    Case{0x01021997, FileSystemClass::kNetwork, "9p"},
                    // FUSE: sshfs as much as a local one.
                    Case{0x65735546, FileSystemClass::kUnknown, "type 0x65735546"},
                    Case{0x9FA0, FileSystemClass::kUnknown, "type 0x9FA0"},
                    Case{0, FileSystemClass::kUnknown, "type 0x0"}));

// /proc, through statfs itself: a file system that the table does not know.
TEST(FileSystemKindOf, ReadsTheFileSystemsTypeThroughStatfs) {
  FileSystemKind kind;
  SystemError error;
  ASSERT_TRUE(FileSystemKindOf("/proc/self/stat", &kind, &error)) << Describe(error);
  EXPECT_EQ(kind.what, FileSystemClass::kUnknown);
  EXPECT_EQ(kind.name.English(), "type 0x9FA0");
}

TEST(FileSystemKindOf, FailsForAMissingFileNamingIt) {
  FileSystemKind kind;
  SystemError error;
  EXPECT_FALSE(FileSystemKindOf("no-such-halvodb.dat", &kind, &error));
  EXPECT_EQ(error.context, "no-such-halvodb.dat");
}

}  // namespace

// What a run before left is told to be exactly as the tool left it by the
// file's id, size and modification time only where these tell it: a cut
// run's database and a pending put-back's, on a local file system that keeps
// fine times. This file's plain literals are GBK.
#include "run/whole_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WholeRun, ACutRunAndAPendingPutBackAreToldByTheFilesIdentityAndNothingElseIs) {
  EXPECT_TRUE(IdentityShowsLastStatement(DatabaseMark::kUpgrading));
  EXPECT_TRUE(IdentityShowsLastStatement(DatabaseMark::kPutBackPending));
  // A begun put-back is finished whatever the file holds; the others leave
  // nothing to put back.
  EXPECT_FALSE(IdentityShowsLastStatement(DatabaseMark::kPutBackBegun));
  EXPECT_FALSE(IdentityShowsLastStatement(DatabaseMark::kStamped));
  EXPECT_FALSE(IdentityShowsLastStatement(DatabaseMark::kPutBack));
}

struct KindCase {
  const char* name;
  FileSystemKind kind;
  const char* why;  // after the database's name; empty when it can be told
};

class FileSystemOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileSystemOf, TellsOrSaysWhyNot) {
  EXPECT_EQ(ExplainIdentityUnreliableOn(GetParam().kind).English(), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileSystemOf,
    ::testing::Values(
        KindCase{"Local", {FileSystemClass::kLocalFineTimes, DeskText::Bytes("ext4")}, ""},
        KindCase{"Fat",
                 {FileSystemClass::kCoarseTimes, DeskText::Bytes("vfat")},
                 "lies on a FAT file system (vfat), whose coarse modification times cannot tell"
                 " whether it changed since"},
        KindCase{"Share",
                 {FileSystemClass::kNetwork, DeskText::Bytes("nfs")},
                 "lies on a network share (nfs), where the tool cannot tell whether it changed"
                 " since"},
        KindCase{
            "Unknown",
            {FileSystemClass::kUnknown, DeskText(Msg::kFileSystemType, {{"number", "0x9FA0"}})},
            "lies on a file system the tool does not know (type 0x9FA0), where it cannot tell"
            " whether it changed since"},
        KindCase{"Unnamed",
                 {FileSystemClass::kUnknown, DeskText()},
                 "lies on a file system the tool does not know, where it cannot tell whether it"
                 " changed since"}),
    [](const ::testing::TestParamInfo<KindCase>& test) { return test.param.name; });

TEST(FileSystemOf, SaysWhyNotInChinese) {
  const FileSystemKind unknown{FileSystemClass::kUnknown,
                               DeskText(Msg::kFileSystemType, {{"number", "0x9FA0"}})};
  EXPECT_EQ(ExplainIdentityUnreliableOn(unknown).In(Language::kChinese, Charset::kGbk),
            "位于本工具不认识的文件系统（类型 0x9FA0）上，看不出它之后有没有被改动过");
}

}  // namespace

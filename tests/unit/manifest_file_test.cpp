// The copy folder's manifest on real files: made at its full size, so that
// its later records take no more of the disk, and added to in place by the
// run that made it and by the runs after it, a manifest of the first version
// (made without room) included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "copies/manifest.h"
#include "digest/crc32.h"
#include "tests/unit/fresh_folder.h"

namespace {

namespace fs = std::filesystem;

class ManifestFileTest : public InFreshFolder {
 protected:
  void SetUp() override {
    InFreshFolder::SetUp();
    fs::create_directories("copies/run");
    folder_handle_ = OpenFolder("copies/run", &error_);
    ASSERT_TRUE(folder_handle_) << Describe(error_);
  }
  void TearDown() override {
    folder_handle_.Close();
    InFreshFolder::TearDown();
  }

  static std::string ManifestPath() { return "copies/run/manifest"; }

  Manifest ReadBack() {
    Manifest manifest;
    EXPECT_EQ(ReadManifest(folder_handle_, &manifest, &error_), ManifestRead::kRead)
        << Describe(error_);
    return manifest;
  }

  // A later run's records, through a manifest opened anew.
  void AddAsTheNextRun(const std::string& records) {
    ManifestFile manifest;
    ASSERT_TRUE(manifest.Open(folder_handle_, &error_)) << Describe(error_);
    ASSERT_TRUE(manifest.Append(records, &error_)) << Describe(error_);
  }

  SystemError error_;
  File folder_handle_;
};

ManifestCopy Copy(const std::string& name) {
  ManifestCopy copy;
  copy.name = name;
  copy.size = 69632;
  copy.digest.fill(0x5a);
  return copy;
}

TEST_F(ManifestFileTest, IsMadeAtItsFullSizeAndItsRecordsTakeNoMoreOfTheDisk) {
  ManifestFile manifest;
  ASSERT_TRUE(manifest.Create(folder_handle_, 4242, 1797620400, &error_)) << Describe(error_);
  EXPECT_EQ(fs::file_size(ManifestPath()), kManifestSize);
  ASSERT_TRUE(
      manifest.Append(FormatCopyRecord(Copy("halvodb.dat")) +
                          FormatDatabaseRecord("halvodb.dat", DatabaseAtCopy{1, 2, 3, 4, 28}),
                      &error_))
      << Describe(error_);
  ASSERT_TRUE(manifest.Append(FormatCopyRecord(Copy("NewArbitrage.dat")), &error_));
  ASSERT_TRUE(manifest.Append(FormatClosedRecord("halvodb.dat", CopyClosed::kStamped), &error_));
  manifest.Close();
  AddAsTheNextRun(FormatClosedRecord("NewArbitrage.dat", CopyClosed::kPutBack));
  AddAsTheNextRun(FormatRestoreRecord("halvodb.dat", CopyRestore::kBegun));
  EXPECT_EQ(fs::file_size(ManifestPath()), kManifestSize);
  const Manifest read = ReadBack();
  EXPECT_EQ(read.version, 2);
  ASSERT_EQ(read.copies.size(), 2u);
  EXPECT_EQ(read.copies[0].closed, CopyClosed::kStamped);
  ASSERT_TRUE(read.copies[0].at_copy);
  EXPECT_EQ(read.copies[0].at_copy->version, 28);
  EXPECT_EQ(read.copies[0].restore, CopyRestore::kBegun);
  EXPECT_EQ(read.copies[1].closed, CopyClosed::kPutBack);
}

// A record torn in the room (its write cut by a power failure) reads as
// missing, and the next record goes after it.
TEST_F(ManifestFileTest, ARecordTornInItsRoomReadsAsMissing) {
  ManifestFile manifest;
  ASSERT_TRUE(manifest.Create(folder_handle_, 4242, 1797620400, &error_)) << Describe(error_);
  ASSERT_TRUE(manifest.Append(FormatCopyRecord(Copy("halvodb.dat")), &error_));
  manifest.Close();
  std::string bytes = FileBytes(ManifestPath());
  const std::string torn = FormatClosedRecord("halvodb.dat", CopyClosed::kStamped).substr(0, 20);
  const ManifestEnd end = FindManifestEnd(bytes);
  bytes.replace(static_cast<std::size_t>(end.next), torn.size(), torn);
  WriteFile(ManifestPath(), bytes);
  EXPECT_EQ(ReadBack().copies.at(0).closed, CopyClosed::kOpen);
  AddAsTheNextRun(FormatClosedRecord("halvodb.dat", CopyClosed::kPutBack));
  EXPECT_EQ(ReadBack().copies.at(0).closed, CopyClosed::kPutBack);
  EXPECT_EQ(fs::file_size(ManifestPath()), kManifestSize);
}

// A manifest of the first version has no room: the next run adds at its
// end, after a record cut there without its line feed too.
TEST_F(ManifestFileTest, AManifestWithoutRoomIsAddedToAtItsEnd) {
  const std::string opening = "dbupgrade-copies 1 4242 1797620400";
  const std::string first_version = opening + " ~" + Hex32(Crc32(opening)) + "\n";
  for (const bool cut_at_end : {false, true}) {
    SCOPED_TRACE(cut_at_end ? "a record cut at its end" : "whole");
    const std::string cut = cut_at_end ? std::string("closed halvo") : std::string();
    WriteFile(ManifestPath(), first_version + FormatCopyRecord(Copy("halvodb.dat")) + cut);
    const std::uintmax_t before = fs::file_size(ManifestPath());
    ASSERT_EQ(ReadBack().version, 1);
    AddAsTheNextRun(FormatClosedRecord("halvodb.dat", CopyClosed::kPutBack));
    EXPECT_GT(fs::file_size(ManifestPath()), before);
    const Manifest read = ReadBack();
    ASSERT_EQ(read.copies.size(), 1u);
    EXPECT_EQ(read.copies[0].closed, CopyClosed::kPutBack);
  }
}

// A manifest whose room is used up still takes records, past its end.
TEST_F(ManifestFileTest, RecordsBeyondItsRoomGoPastItsEnd) {
  ManifestFile manifest;
  ASSERT_TRUE(manifest.Create(folder_handle_, 4242, 1797620400, &error_)) << Describe(error_);
  ASSERT_TRUE(manifest.Append(FormatCopyRecord(Copy("halvodb.dat")), &error_));
  std::string records;
  while (records.size() < kManifestSize) {
    records += FormatRestoreRecord("halvodb.dat", CopyRestore::kBegun);
  }
  ASSERT_TRUE(manifest.Append(records, &error_));
  ASSERT_TRUE(manifest.Append(FormatRestoreRecord("halvodb.dat", CopyRestore::kDone), &error_));
  manifest.Close();
  EXPECT_GT(fs::file_size(ManifestPath()), kManifestSize);
  EXPECT_EQ(ReadBack().copies.at(0).restore, CopyRestore::kDone);
}

}  // namespace

// The copy folder's manifest: what it tells of each database copied, and
// what a cut or damaged record leaves of it.
#include "copies/manifest_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "digest/crc32.h"

namespace {

ManifestCopy Copy(const std::string& name, std::uint8_t fill) {
  ManifestCopy copy;
  copy.name = name;
  copy.size = 69632;
  copy.digest.fill(fill);
  return copy;
}

std::string Flipped(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 0x20);
  return text;
}

const std::string kOpening = FormatManifestOpening(4242, 1797620400);
const std::string kMainCopied = FormatCopyRecord(Copy("halvodb.dat", 0xab));
const std::string kArbitrageCopied = FormatCopyRecord(Copy("NewArbitrage.dat", 0x01));

TEST(Manifest, ReadsBackEachCopyAndHowItWasClosed) {
  const std::optional<Manifest> read =
      ParseManifest(kOpening + kMainCopied + kArbitrageCopied +
                    FormatClosedRecord("halvodb.dat", CopyClosed::kStamped));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->process_id, 4242);
  EXPECT_EQ(read->start_time, 1797620400);
  ASSERT_EQ(read->copies.size(), 2u);
  const ManifestCopy* main = FindCopy(*read, "halvodb.dat");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->size, 69632u);
  EXPECT_EQ(main->digest, Copy("halvodb.dat", 0xab).digest);
  EXPECT_EQ(main->closed, CopyClosed::kStamped);
  EXPECT_EQ(FindCopy(*read, "NewArbitrage.dat")->closed, CopyClosed::kOpen);
  EXPECT_EQ(FindCopy(*read, "other.dat"), nullptr);
  EXPECT_EQ(kMainCopied.substr(0, 22), "copy halvodb.dat 69632");
}

// The database record, after its copy record: the file as it was copied and
// its version then, each field read back as written.
struct AtCopyCase {
  const char* name;
  DatabaseAtCopy at_copy;
};

class ManifestAtCopy : public testing::TestWithParam<AtCopyCase> {};

TEST_P(ManifestAtCopy, ReadsBackTheFileAndVersionAtTheCopy) {
  const DatabaseAtCopy& written = GetParam().at_copy;
  const std::optional<Manifest> read =
      ParseManifest(kOpening + kMainCopied + FormatDatabaseRecord("halvodb.dat", written));
  ASSERT_TRUE(read);
  const ManifestCopy* main = FindCopy(*read, "halvodb.dat");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->at_copy);
  EXPECT_EQ(main->at_copy->volume, written.volume);
  EXPECT_EQ(main->at_copy->file, written.file);
  EXPECT_EQ(main->at_copy->size, written.size);
  EXPECT_EQ(main->at_copy->modified_ns, written.modified_ns);
  EXPECT_EQ(main->at_copy->version, written.version);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestAtCopy,
    testing::Values(AtCopyCase{"Linux",
                               DatabaseAtCopy{2049, 1311077, 69632, 1797620399123456789, 28}},
                    AtCopyCase{"WindowsLargestNumbers",
                               DatabaseAtCopy{0xffffffffu, 0xffffffffffffffffu, 0xffffffffffffffffu,
                                              INT64_MAX, INT32_MAX}},
                    AtCopyCase{"NoVersion", DatabaseAtCopy{1, 2, 3, 4, std::nullopt}},
                    AtCopyCase{"BeforeNineteenSeventyAndANegativeVersion",
                               DatabaseAtCopy{1, 2, 3, -1000000000, -3}}),
    [](const testing::TestParamInfo<AtCopyCase>& test) { return std::string(test.param.name); });

// A manifest that a run of the tool before the database record wrote, and
// the damage a database record may come to: the copy stays recorded, and only
// the file and version at the copy go unknown.
std::string Sealed(const std::string& payload) {
  return payload + " ~" + Hex32(Crc32(payload)) + "\n";
}

const std::string kMainAtCopy =
    FormatDatabaseRecord("halvodb.dat", DatabaseAtCopy{2049, 1311077, 69632, 17, 28});

struct AtCopyDamageCase {
  const char* name;
  std::string bytes;
  int version;
  std::optional<std::uint64_t> volume_at_copy;  // none: no file known at the copy
};

class ManifestAtCopyDamage : public testing::TestWithParam<AtCopyDamageCase> {};

TEST_P(ManifestAtCopyDamage, KeepsTheCopyRecorded) {
  const std::optional<Manifest> read = ParseManifest(GetParam().bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, GetParam().version);
  const ManifestCopy* main = FindCopy(*read, "halvodb.dat");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->size, 69632u);
  ASSERT_EQ(main->at_copy.has_value(), GetParam().volume_at_copy.has_value());
  if (main->at_copy) {
    EXPECT_EQ(main->at_copy->volume, *GetParam().volume_at_copy);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestAtCopyDamage,
    testing::Values(
        AtCopyDamageCase{"FirstVersion", Sealed("dbupgrade-copies 1 4242 1797620400") + kMainCopied,
                         1, std::nullopt},
        AtCopyDamageCase{"Whole", kOpening + kMainCopied + kMainAtCopy, 2, 2049},
        // A later version's manifest is read for what this reader knows.
        AtCopyDamageCase{"LaterVersionWithRecordsUnknown",
                         Sealed("dbupgrade-copies 3 4242 1797620400") + kMainCopied +
                             Sealed("something-new halvodb.dat 1") + kMainAtCopy,
                         3, 2049},
        AtCopyDamageCase{"Cut", kOpening + kMainCopied + kMainAtCopy.substr(0, 30), 2,
                         std::nullopt},
        AtCopyDamageCase{"Altered", kOpening + kMainCopied + Flipped(kMainAtCopy, 20), 2,
                         std::nullopt},
        AtCopyDamageCase{"BeforeItsCopy", kOpening + kMainAtCopy + kMainCopied, 2, std::nullopt},
        AtCopyDamageCase{"NotANumber",
                         kOpening + kMainCopied + Sealed("database halvodb.dat 2049 x 69632 17 28"),
                         2, std::nullopt},
        AtCopyDamageCase{
            "VersionTooLarge",
            kOpening + kMainCopied + Sealed("database halvodb.dat 2049 1 69632 17 2147483648"), 2,
            std::nullopt},
        // The first of two is the one written with the copy.
        AtCopyDamageCase{
            "Twice",
            kOpening + kMainCopied + kMainAtCopy + Sealed("database halvodb.dat 1 1 1 1 none"), 2,
            2049}),
    [](const testing::TestParamInfo<AtCopyDamageCase>& test) {
      return std::string(test.param.name);
    });

// Where the next record goes: past the last record, whole or torn, in the
// room of line feeds that a manifest is made with, or at the end of one made
// without room.
struct EndCase {
  const char* name;
  std::string bytes;
  std::uint64_t next;
  bool line_feed_first;
};

class ManifestEnds : public testing::TestWithParam<EndCase> {};

TEST_P(ManifestEnds, PutTheNextRecordPastTheLast) {
  const ManifestEnd end = FindManifestEnd(GetParam().bytes);
  EXPECT_EQ(end.next, GetParam().next);
  EXPECT_EQ(end.line_feed_first, GetParam().line_feed_first);
}

const std::string kMade = FormatNewManifest(4242, 1797620400);

std::string InRoom(std::string made, const std::string& records) {
  return made.replace(kOpening.size(), records.size(), records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestEnds,
    testing::Values(EndCase{"Made", kMade, kOpening.size(), false},
                    EndCase{"WithARecord", InRoom(kMade, kMainCopied),
                            kOpening.size() + kMainCopied.size(), false},
                    EndCase{"WithATornRecord", InRoom(kMade, kMainCopied + "closed halv"),
                            kOpening.size() + kMainCopied.size() + 12, false},
                    EndCase{"WithoutRoom", kOpening + kMainCopied,
                            kOpening.size() + kMainCopied.size(), false},
                    EndCase{"CutAtItsEnd", kOpening + "closed halv", kOpening.size() + 11, true},
                    EndCase{"Empty", "", 0, false}),
    [](const testing::TestParamInfo<EndCase>& test) { return std::string(test.param.name); });

TEST(Manifest, IsMadeAtItsFullSizeAndReadsAsItsRecords) {
  EXPECT_EQ(kMade.size(), kManifestSize);
  EXPECT_EQ(kMade.compare(0, kOpening.size(), kOpening), 0);
  const std::optional<Manifest> read = ParseManifest(
      InRoom(kMade, kMainCopied + FormatClosedRecord("halvodb.dat", CopyClosed::kStamped)));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->copies.size(), 1u);
  EXPECT_EQ(read->copies[0].closed, CopyClosed::kStamped);
}

struct DamageCase {
  const char* name;
  std::string bytes;
  bool readable;
  std::size_t copies;
  CopyClosed main_closed;
};

class ManifestDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ManifestDamage, LeavesWhatIsWhole) {
  const std::optional<Manifest> read = ParseManifest(GetParam().bytes);
  ASSERT_EQ(read.has_value(), GetParam().readable);
  if (read) {
    ASSERT_EQ(read->copies.size(), GetParam().copies);
    if (!read->copies.empty()) {
      EXPECT_EQ(read->copies[0].closed, GetParam().main_closed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestDamage,
    testing::Values(
        DamageCase{"Empty", "", false, 0, CopyClosed::kOpen},
        DamageCase{"OpeningCut", kOpening.substr(0, kOpening.size() - 3), false, 0,
                   CopyClosed::kOpen},
        DamageCase{"OpeningAltered", Flipped(kOpening, 3) + kMainCopied, false, 0,
                   CopyClosed::kOpen},
        DamageCase{"AnotherFile", "dbupgrade-state 1\nprocess 7\n", false, 0, CopyClosed::kOpen},
        // A copy record cut short: the database was not written yet.
        DamageCase{"CopyRecordCut", kOpening + kMainCopied.substr(0, 30), true, 0,
                   CopyClosed::kOpen},
        // A closing record cut short: the database is still taken as half upgraded.
        DamageCase{"ClosingCut",
                   kOpening + kMainCopied +
                       FormatClosedRecord("halvodb.dat", CopyClosed::kPutBack).substr(0, 20),
                   true, 1, CopyClosed::kOpen},
        DamageCase{"ClosingAltered",
                   kOpening + kMainCopied +
                       Flipped(FormatClosedRecord("halvodb.dat", CopyClosed::kPutBack), 10),
                   true, 1, CopyClosed::kOpen},
        DamageCase{"CopyAltered", kOpening + Flipped(kMainCopied, 40) + kArbitrageCopied, true, 1,
                   CopyClosed::kOpen},
        // Only a plain file name is a copy's: no path, no empty name.
        DamageCase{"CopyOfAPath",
                   kOpening + FormatCopyRecord(Copy("../halvodb.dat", 0x01)) + kMainCopied, true, 1,
                   CopyClosed::kOpen},
        DamageCase{"CopyWithoutAName", kOpening + FormatCopyRecord(Copy("", 0x01)), true, 0,
                   CopyClosed::kOpen},
        DamageCase{"ClosedWithoutCopy",
                   kOpening + FormatClosedRecord("halvodb.dat", CopyClosed::kStamped), true, 0,
                   CopyClosed::kOpen},
        DamageCase{"PutBack",
                   kOpening + kMainCopied + FormatClosedRecord("halvodb.dat", CopyClosed::kPutBack),
                   true, 1, CopyClosed::kPutBack}),
    [](const testing::TestParamInfo<DamageCase>& test) { return std::string(test.param.name); });

// How far a --restore went, by its records: the restore-begun record is
// synced before the first rename, the restored one once the copy is in place.
struct RestoreCase {
  const char* name;
  std::string records;  // after the opening and halvodb.dat's copy record
  CopyRestore restore;
};

class ManifestRestore : public testing::TestWithParam<RestoreCase> {};

TEST_P(ManifestRestore, TellsHowFarTheRestoreWent) {
  const std::optional<Manifest> read = ParseManifest(kOpening + kMainCopied + GetParam().records);
  ASSERT_TRUE(read);
  const ManifestCopy* main = FindCopy(*read, "halvodb.dat");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->restore, GetParam().restore);
  // A restore neither stamps nor puts back: the closing record stays its own.
  EXPECT_EQ(main->closed, CopyClosed::kOpen);
}

const std::string kBegun = FormatRestoreRecord("halvodb.dat", CopyRestore::kBegun);
const std::string kRestored = FormatRestoreRecord("halvodb.dat", CopyRestore::kDone);

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRestore,
    testing::Values(
        RestoreCase{"None", "", CopyRestore::kNone},
        RestoreCase{"Begun", kBegun, CopyRestore::kBegun},
        RestoreCase{"Done", kBegun + kRestored, CopyRestore::kDone},
        // A later restore from the same folder finds its copy used up.
        RestoreCase{"BegunAgainAfterDone", kBegun + kRestored + kBegun, CopyRestore::kDone},
        RestoreCase{"RestoredCut", kBegun + kRestored.substr(0, 12), CopyRestore::kBegun},
        RestoreCase{"BegunAltered", Flipped(kBegun, 4), CopyRestore::kNone},
        RestoreCase{"OfAnotherDatabase",
                    FormatRestoreRecord("NewArbitrage.dat", CopyRestore::kBegun),
                    CopyRestore::kNone}),
    [](const testing::TestParamInfo<RestoreCase>& test) { return std::string(test.param.name); });

TEST(Manifest, RestoreRecordsAreOneSealedLineEach) {
  EXPECT_EQ(kBegun.substr(0, 26), "restore-begun halvodb.dat ");
  EXPECT_EQ(kRestored.substr(0, 21), "restored halvodb.dat ");
  EXPECT_EQ(kBegun.back(), '\n');
}

}  // namespace

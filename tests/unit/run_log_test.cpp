// The record's trim: where it cuts, when the boundaries the state recorded
// still hold, and its two steps on files in a folder of their own, a kill
// between them included; and the record's file, refused under a second name.
#include "record/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/file_layer.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kKiB = 1 << 10;

struct TrimCase {
  const char* name;
  std::uint64_t size;
  std::vector<std::uint64_t> starts;
  std::uint64_t cut;
};

class TrimPointOf : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimPointOf, KeepsTheRunsThatBeginInTheLastPartAndTheNewestWhole) {
  EXPECT_EQ(TrimPoint(GetParam().size, GetParam().starts), GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimPointOf,
    ::testing::Values(
        TrimCase{"at_the_limit", kMiB, {0, 600 * kKiB, 900 * kKiB}, 0},
        TrimCase{"past_the_limit", kMiB + 1, {0, 300 * kKiB, 600 * kKiB, 900 * kKiB}, 600 * kKiB},
        TrimCase{
            "at_the_kept_parts_first_byte", 2 * kMiB, {0, 3 * kMiB / 2, 1900 * kKiB}, 3 * kMiB / 2},
        // A newest run that began before the last part, cut short or long,
        // is kept whole.
        TrimCase{"newest_begins_before_the_kept_part",
                 2 * kMiB,
                 {0, 100 * kKiB, 200 * kKiB},
                 200 * kKiB},
        TrimCase{"one_run_past_the_limit", 2 * kMiB, {0}, 0},
        TrimCase{"no_boundary_known", 2 * kMiB, {}, 0}),
    [](const ::testing::TestParamInfo<TrimCase>& test) { return std::string(test.param.name); });

RunState LeftWith(const char* record_file, std::uint64_t record_size) {
  RunState state;
  state.record_file = record_file;
  state.record_size = record_size;
  state.run_starts = {0, 100};
  return state;
}

RecordFacts Record(const char* identity, std::uint64_t size) {
  RecordFacts facts;
  facts.exists = true;
  facts.identity = identity;
  facts.size = size;
  return facts;
}

TEST(BoundariesHold, OnlyForTheSameFileNoShorterThanItWasLeft) {
  EXPECT_TRUE(BoundariesHold(LeftWith("803-1a", 200), Record("803-1a", 200)));
  // Cut short after the state was last written: longer, still the same runs.
  EXPECT_TRUE(BoundariesHold(LeftWith("803-1a", 200), Record("803-1a", 5000)));
  // Cut down or emptied by someone, replaced, rotated, or trimmed by a run
  // killed before its state said so.
  EXPECT_FALSE(BoundariesHold(LeftWith("803-1a", 200), Record("803-1a", 199)));
  EXPECT_FALSE(BoundariesHold(LeftWith("803-1a", 200), Record("803-2b", 200)));
  EXPECT_FALSE(BoundariesHold(LeftWith("", 0), Record("803-1a", 200)));
}

class TrimSteps : public InFreshFolder {
 protected:
  void SetUp() override {
    InFreshFolder::SetUp();
    SystemError why;
    folder_handle_ = OpenDataFolder(true, &why);
    ASSERT_TRUE(folder_handle_) << Describe(why);
    WriteFile(kRecordName, kOld + kKept);
  }
  void TearDown() override {
    folder_handle_.Close();
    InFreshFolder::TearDown();
  }

  static std::string Trimmed() { return FileBytes(DataFilePath(kTrimmedRecordName)); }

  const std::string kOld = "=== the first run\n" + std::string(1000, 'x') + "\n";
  const std::string kKept = "=== the second run\n" + std::string(3000, 'y') + "\n";
  File folder_handle_;
};

TEST_F(TrimSteps, PutTheKeptPartInPlaceOfTheRecord) {
  SystemError why;
  MadeFile kept = CopyKeptPart(folder_handle_, kOld.size(), &why);
  ASSERT_TRUE(kept.file) << Describe(why);
  ASSERT_TRUE(PutKeptPartInPlace(folder_handle_, std::move(kept), &why)) << Describe(why);
  EXPECT_EQ(FileBytes(kRecordName), kKept);
  EXPECT_FALSE(fs::exists(DataFilePath(kTrimmedRecordName)));
}

// The process dies between the steps: the record is whole, as it was, and the
// next trim makes its new file afresh.
TEST_F(TrimSteps, KilledBetweenThemLeaveTheRecordWholeAndTheNextTrimGoesThrough) {
  SystemError why;
  MadeFile kept = CopyKeptPart(folder_handle_, kOld.size(), &why);
  ASSERT_TRUE(kept.file) << Describe(why);
  kept.file.Close();
  EXPECT_EQ(FileBytes(kRecordName), kOld + kKept);
  EXPECT_EQ(Trimmed(), kKept);

  WriteFile(kRecordName, kOld + kKept + "=== a third run\n");
  kept = CopyKeptPart(folder_handle_, kOld.size(), &why);
  ASSERT_TRUE(kept.file) << Describe(why);
  ASSERT_TRUE(PutKeptPartInPlace(folder_handle_, std::move(kept), &why)) << Describe(why);
  EXPECT_EQ(FileBytes(kRecordName), kKept + "=== a third run\n");
}

// Under a second name, the record is another file too: neither is copied
// from, nor replaced.
TEST_F(TrimSteps, RefuseARecordThatAnotherNameLeadsTo) {
  fs::create_hard_link(kRecordName, "elsewhere");
  SystemError why;
  EXPECT_FALSE(CopyKeptPart(folder_handle_, kOld.size(), &why).file);
  EXPECT_EQ(why.text, "more than one name leads to it (a hard link)");
  EXPECT_EQ(FileBytes("elsewhere"), kOld + kKept);
  EXPECT_FALSE(fs::exists(DataFilePath(kTrimmedRecordName)));
  EXPECT_EQ(OpenRecordToAppend(false, &why), nullptr);
  EXPECT_EQ(why.context, kRecordName);
}

}  // namespace

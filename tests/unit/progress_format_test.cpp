/*
 * Formats progress records into fixed-size slots and checks that they read back, that damage makes
 * them unreadable, and that the right one of two is chosen. Sample supplies a record of a given
 * sequence; FormatProgressSlot's bytes go straight to ParseProgressSlot, or through FileOf to
 * PickProgress as a two-block file. The sequence also settles the block: in these cases even
 * numbers belong first and odd ones second, and a case that breaks this does so to be refused.
 */
#include "progress/progress_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Progress Sample(std::uint64_t sequence) {
  Progress progress;
  progress.sequence = sequence;
  progress.database = "halvodb.dat";
  progress.next_statement = 40;
  progress.step = 31;
  progress.counter = 4242;
  progress.size = 69632;
  return progress;
}

// Uses EXPECT throughout, so one run reports each field that differs. A field added to Progress
// needs its line here, or its loss in the round trip goes unseen.
void ExpectSame(const Progress& read, const Progress& written) {
  EXPECT_EQ(read.sequence, written.sequence);
  EXPECT_EQ(read.database, written.database);
  EXPECT_EQ(read.next_statement, written.next_statement);
  EXPECT_EQ(read.step, written.step);
  EXPECT_EQ(read.counter, written.counter);
  EXPECT_EQ(read.size, written.size);
}

// The two blocks of a file whose slots are `first` (block 0) and `second`.
std::string FileOf(const std::string& first, const std::string& second) { return first + second; }

}  // namespace

TEST(ProgressSlot, ReadsBackAsWrittenInOneBlock) {
  Progress written = Sample(7);
  // An ordinary counter, the largest 32-bit one, and none: an absent counter must come back
  // absent, not as 0 or as the maximum.
  for (const std::optional<std::uint32_t> counter :
       {std::optional<std::uint32_t>(4242), std::optional<std::uint32_t>(0xFFFFFFFFu),
        std::optional<std::uint32_t>()}) {
    written.counter = counter;
    const std::string block = FormatProgressSlot(written);
    ASSERT_EQ(block.size(), kProgressSlotSize);
    const std::optional<Progress> read = ParseProgressSlot(block);
    ASSERT_TRUE(read) << block.c_str();
    ExpectSame(*read, written);
  }
}

// A write torn anywhere, by a kill or a power failure, leaves no slot that
// reads; so does any byte of it changed.
TEST(ProgressSlot, TornOrChangedIsNoSlot) {
  const std::string block = FormatProgressSlot(Sample(7));
  const std::size_t used = block.find('\0');
  for (std::size_t size = 0; size < used; ++size) {
    std::string torn = block.substr(0, size);
    // Zeros fill the slot to its full size again, so the refusal comes from the missing text and
    // not from a wrong length. At size 0 the slot is all zeros.
    torn.resize(kProgressSlotSize, '\0');
    EXPECT_FALSE(ParseProgressSlot(torn)) << size;
    std::string changed = block;
    // Flipping the lowest bit gives a different byte that still looks plausible: '7' (0x37)
    // becomes '6' (0x36), a digit as before.
    changed[size] = static_cast<char>(changed[size] ^ 0x01);
    EXPECT_FALSE(ParseProgressSlot(changed)) << size;
  }
}

TEST(ProgressSlot, WritesGoToTheBlockTheSlotBeforeDidNot) {
  for (std::uint64_t sequence = 1; sequence < 6; ++sequence) {
    EXPECT_NE(ProgressSlotOffset(sequence), ProgressSlotOffset(sequence + 1));
    EXPECT_LT(ProgressSlotOffset(sequence), kProgressFileSize);
  }
}

struct PickCase {
  const char* name;
  std::string file;
  std::optional<std::uint64_t> picked;
};

class PickProgressCase : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickProgressCase, TakesTheNewestWholeSlot) {
  const std::optional<Progress> read = PickProgress(GetParam().file);
  // Once this holds, both are set or neither is, so testing `read` alone guards both dereferences
  // below.
  ASSERT_EQ(read.has_value(), GetParam().picked.has_value());
  if (read) {
    EXPECT_EQ(read->sequence, *GetParam().picked);
  }
}

const std::string kEmpty(kProgressSlotSize, '\0');
// Sequence 4 is in its own block and newer than its neighbour's 3, so only the damage can rule it
// out.
const std::string kTorn = [] {
  std::string block = FormatProgressSlot(Sample(4));
  block[30] = 'x';
  return block;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, PickProgressCase,
    ::testing::Values(
        PickCase{"Empty", FileOf(kEmpty, kEmpty), std::nullopt},
        PickCase{"NoFile", "", std::nullopt},
        PickCase{"FirstWrite", FileOf(kEmpty, FormatProgressSlot(Sample(1))), 1},
        PickCase{"Newer", FileOf(FormatProgressSlot(Sample(2)), FormatProgressSlot(Sample(1))), 2},
        PickCase{"NewerInTheOther",
                 FileOf(FormatProgressSlot(Sample(2)), FormatProgressSlot(Sample(3))), 3},
        // The newer write was torn: the slot before it stands.
        PickCase{"NewerTorn", FileOf(kTorn, FormatProgressSlot(Sample(3))), 3},
        // A slot in the block its sequence does not go to is no write of the tool's.
        PickCase{"InTheWrongBlock", FileOf(FormatProgressSlot(Sample(1)), kEmpty), std::nullopt},
        PickCase{"CutShort", FileOf(FormatProgressSlot(Sample(2)), kEmpty).substr(0, 100),
                 std::nullopt}),
    [](const ::testing::TestParamInfo<PickCase>& case_info) {
      return std::string(case_info.param.name);
    });

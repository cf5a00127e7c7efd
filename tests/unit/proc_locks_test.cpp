// /proc/locks read as text: which processes lock one file.
#include "in_use/proc_locks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The numbers are signed because the kernel prints -1 as the process of an open file description
// lock, and that value is passed on.
struct LocksCase {
  const char* name;
  std::string text;
  std::vector<long> expected;
};

// The file of every case: device fe:01 (major 254, minor 1), inode 1234567.
const LockedFileId kFile{0xfe, 0x01, 1234567};

class ProcessesLockingTest : public testing::TestWithParam<LocksCase> {};

TEST_P(ProcessesLockingTest, FindsTheLinesOnTheFile) {
  // Compares the order too: processes come in the order of their first line in the text, so 17
  // stands before -1.
  EXPECT_EQ(ProcessesLocking(GetParam().text, kFile), GetParam().expected);
}

// In OtherFiles each line differs from kFile in one part alone: a neighbouring inode, the minor
// number, the major number, and an inode that is only the beginning of the right one, so whole
// numbers must be compared. In UnreadableLines a process of 0 counts for nothing, unlike -1, and
// neither does an inode with a letter after its digits. The last case ends without a newline, and
// its line must still be read.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProcessesLockingTest,
    testing::Values(
        LocksCase{"Empty", "", {}},
        LocksCase{"PosixLock",
                  "1: POSIX  ADVISORY  READ 4242 fe:01:1234567 1073741826 1073742335\n",
                  {4242}},
        LocksCase{"FlockAndOfdLock",
                  "1: FLOCK  ADVISORY  WRITE 17 fe:01:1234567 0 EOF\n"
                  "2: OFDLCK ADVISORY  WRITE -1 fe:01:1234567 0 EOF\n",
                  {17, -1}},
        // A process waiting for a lock has the file open too.
        LocksCase{"Waiter",
                  "1: POSIX  ADVISORY  WRITE 10 fe:01:1234567 0 EOF\n"
                  "1: -> POSIX  ADVISORY  WRITE 11 fe:01:1234567 0 EOF\n",
                  {10, 11}},
        LocksCase{"EachProcessOnce",
                  "1: POSIX  ADVISORY  READ 5 fe:01:1234567 1073741824 1073741824\n"
                  "2: POSIX  ADVISORY  READ 5 fe:01:1234567 1073741826 1073742335\n",
                  {5}},
        LocksCase{"OtherFiles",
                  "1: POSIX  ADVISORY  WRITE 1 fe:01:1234568 0 EOF\n"
                  "2: POSIX  ADVISORY  WRITE 2 fe:02:1234567 0 EOF\n"
                  "3: POSIX  ADVISORY  WRITE 3 fd:01:1234567 0 EOF\n"
                  "4: POSIX  ADVISORY  WRITE 4 fe:01:123456 0 EOF\n",
                  {}},
        LocksCase{"UnreadableLines",
                  "garbage\n1: POSIX ADVISORY WRITE x fe:01:1234567 0 EOF\n"
                  "1: POSIX ADVISORY WRITE 0 fe:01:1234567 0 EOF\n"
                  "1: POSIX ADVISORY WRITE 8 fe:01:12x 0 EOF\n"
                  "fe:01:1234567\n",
                  {}},
        LocksCase{"LastLineWithoutItsEnd", "1: POSIX  ADVISORY  WRITE 6 fe:01:1234567 0 EOF", {6}}),
    [](const testing::TestParamInfo<LocksCase>& test) { return std::string(test.param.name); });

// The same text is asked two questions: who holds a flock lock on the file, and whether one of
// those locks is exclusive.
struct FlockCase {
  const char* name;
  std::string text;
  std::vector<long> holders;
  bool exclusive;
};

class FlocksTest : public testing::TestWithParam<FlockCase> {};

// Holders of flock locks alone: a waiter holds nothing, and a POSIX or open
// file description lock is another kind.
TEST_P(FlocksTest, FindTheHoldersAndWhetherOneHoldsExclusively) {
  EXPECT_EQ(FlockHolders(GetParam().text, kFile), GetParam().holders);
  // WRITE on a FLOCK line means exclusive and READ shared, whatever mode the file was opened in.
  EXPECT_EQ(HoldsExclusiveFlock(GetParam().text, kFile), GetParam().exclusive);
}

// WRITE alone must not decide: in WaiterHoldsNothing it belongs to a process still waiting, and in
// OtherKinds to locks that are not flock locks, so both expect false. The FdInfo text has "lock:"
// and a tab before the usual line, and its "ino:" line names the right inode without being a lock.
INSTANTIATE_TEST_SUITE_P(
    Texts, FlocksTest,
    testing::Values(
        FlockCase{"Exclusive", "1: FLOCK  ADVISORY  WRITE 17 fe:01:1234567 0 EOF\n", {17}, true},
        FlockCase{"SharedByTwo",
                  "1: FLOCK  ADVISORY  READ 17 fe:01:1234567 0 EOF\n"
                  "2: FLOCK  ADVISORY  READ 18 fe:01:1234567 0 EOF\n",
                  {17, 18},
                  false},
        FlockCase{"WaiterHoldsNothing",
                  "1: FLOCK  ADVISORY  READ 17 fe:01:1234567 0 EOF\n"
                  "1: -> FLOCK  ADVISORY  WRITE 18 fe:01:1234567 0 EOF\n",
                  {17},
                  false},
        FlockCase{"OtherKinds",
                  "1: POSIX  ADVISORY  WRITE 10 fe:01:1234567 0 EOF\n"
                  "2: OFDLCK ADVISORY  WRITE -1 fe:01:1234567 0 EOF\n",
                  {},
                  false},
        FlockCase{"OtherFile", "1: FLOCK  ADVISORY  WRITE 17 fe:01:1234568 0 EOF\n", {}, false},
        // A descriptor's fdinfo, as /proc/<pid>/fdinfo/<fd> lists its locks.
        FlockCase{"FdInfo",
                  "pos:\t0\nflags:\t02100000\nmnt_id:\t30\nino:\t1234567\n"
                  "lock:\t1: FLOCK  ADVISORY  WRITE 17 fe:01:1234567 0 EOF\n",
                  {17},
                  true}),
    [](const testing::TestParamInfo<FlockCase>& test) { return std::string(test.param.name); });

// Device numbers past two hexadecimal digits, as the kernel prints them.
TEST(ProcessesLocking, ReadsWideDeviceNumbersInHexadecimal) {
  // The device parts are hexadecimal and the inode decimal: 103 is 259, 10001 is 65537, and 77
  // stays 77. Reading the device parts as decimal, or only two digits of them, would find no
  // process here.
  EXPECT_EQ(ProcessesLocking("1: POSIX  ADVISORY  WRITE 9 103:10001:77 0 EOF\n",
                             LockedFileId{0x103, 0x10001, 77}),
            std::vector<long>{9});
}

}  // namespace

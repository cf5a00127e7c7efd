// A database's copy on real files: every byte, checked and synced, in a
// folder made for the run; never through a link; the newest kept.
#include "copies/database_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "tests/unit/fresh_folder.h"

namespace {

namespace fs = std::filesystem;

// The expected name stops at the Z; the test adds the process id, so that one id serves the whole
// table.
struct NameCase {
  std::int64_t utc;
  const char* expected;
};

class CopyFolderNameTest : public testing::TestWithParam<NameCase> {};

// Goes there and back: the time becomes a name, the name is recognized as a copy folder's, and the
// time read from it must be the one it began with.
TEST_P(CopyFolderNameTest, IsTheUtcTimeMarkedZAndTheProcess) {
  EXPECT_EQ(CopyFolderName(GetParam().utc, 4242), std::string(GetParam().expected) + "-4242");
  EXPECT_TRUE(IsCopyFolderName(CopyFolderName(GetParam().utc, 4242)));
  std::int64_t utc = 0;
  EXPECT_TRUE(CopyFolderTime(CopyFolderName(GetParam().utc, 4242), &utc));
  EXPECT_EQ(utc, GetParam().utc);
}

// The times sit where a calendar goes wrong: both ends of 29 February 2000, a leap day in a
// century year (951782400 + 86399 is its last second), the last second of the leap year 2024, and
// 2147483648, one more than a signed 32-bit time holds.
INSTANTIATE_TEST_SUITE_P(Times, CopyFolderNameTest,
                         testing::Values(NameCase{0, "19700101T000000Z"},
                                         NameCase{951782400, "20000229T000000Z"},
                                         NameCase{951868799, "20000229T235959Z"},
                                         NameCase{1735689599, "20241231T235959Z"},
                                         NameCase{1798292400, "20261226T134000Z"},
                                         NameCase{2147483648, "20380119T031408Z"}));

// Earlier copies of the tool named the folders without the clock's mark,
// on the same clock: desks hold them, and the copies in them are read.
TEST(IsCopyFolderName, TakesTheNamesOfCopyFoldersOfEitherForm) {
  // 4294967295 is the largest 32-bit process id, ten digits long.
  for (const char* name : {"20261226T134000Z-1", "20261226T134000Z-4294967295", "20261226-134000-1",
                           "20261226-134000-4294967295"}) {
    EXPECT_TRUE(IsCopyFolderName(name)) << name;
  }
  // Each name misses a form by a little: no process id, eleven digits in it, a letter after it, a
  // digit moved across the separator, a path before the name. The T and the Z go together, so that
  // "20261226T134000-1" and "20261226-134000Z-1" are neither one form nor the other.
  for (const char* name :
       {"", "20261226-134000", "20261226-134000-", "20261226_134000-1", "2026122-1340000-1",
        "20261226-134000-1x", "../20261226-134000-1", "20261226-134000-12345678901", "halvodb.dat",
        "20261226T134000Z", "20261226T134000Z-", "20261226T134000-1", "20261226-134000Z-1",
        "20261226t134000z-1", "20261226T134000Z-12345678901", "20261226T134000Z-1x",
        "2026122T61340000Z-1"}) {
    EXPECT_FALSE(IsCopyFolderName(name)) << name;
  }
}

TEST(CopyFolderTime, IsTheSameUtcTimeInEitherForm) {
  std::int64_t today = 0;
  std::int64_t earlier = 0;
  ASSERT_TRUE(CopyFolderTime("20261226T134000Z-7", &today));
  ASSERT_TRUE(CopyFolderTime("20261226-134000-7", &earlier));
  EXPECT_EQ(today, 1798292400);
  EXPECT_EQ(earlier, 1798292400);
  std::int64_t utc = 0;
  // Digits in the right places are not enough for a time: month 13, 29 February in 2027, which is
  // no leap year, hour 24 with minute 60, and day 0 are refused.
  for (const char* name : {"20261326T134000Z-7", "20270229T000000Z-7", "20261226T246000Z-7",
                           "20261200-000000-7", "halvodb.dat"}) {
    EXPECT_FALSE(CopyFolderTime(name, &utc)) << name;
  }
}

struct OrderCase {
  const char* older;
  const char* newer;
};

class CopyFolderOrderTest : public testing::TestWithParam<OrderCase> {};

// Asked both ways round, since an order that called each older than the other would still pass the
// first line.
TEST_P(CopyFolderOrderTest, IsByTheTimeInTheNameWhicheverItsForm) {
  EXPECT_TRUE(CopyFolderOlder(GetParam().older, GetParam().newer));
  EXPECT_FALSE(CopyFolderOlder(GetParam().newer, GetParam().older));
}

// Sorting the names as text would fail here: '-' comes before 'T', so "20261226-134001-1" would be
// older than "20261226T134000Z-9", though it is one second later. For equal times the lower
// process id is the older, and a name that holds no time comes after those that do.
INSTANTIATE_TEST_SUITE_P(Names, CopyFolderOrderTest,
                         testing::Values(OrderCase{"20261226-134000-9", "20261226T134001Z-1"},
                                         OrderCase{"20261226T134000Z-9", "20261226-134001-1"},
                                         OrderCase{"20261225-235959-1", "20261226T000000Z-1"},
                                         OrderCase{"20261226T134000Z-1", "20261227-000000-1"},
                                         OrderCase{"20261226T134000Z-1", "20261226T134000Z-2"},
                                         OrderCase{"20261226T134000Z-1", "kept-by-hand"}));

// The bytes of a database of `size`: no run of them repeats within a chunk.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // An xorshift generator with a fixed start, so that each run tests the same bytes. The start
  // must not be zero: shifts and exclusive ors of zero stay zero, and every byte would be the
  // same.
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

// The digest to compare with, taken in a single Add() over the whole content. A failure is
// reported with EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a
// function that returns one.
Sha256Digest DigestOf(const std::string& bytes) {
  Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  Sha256Digest digest{};
  EXPECT_TRUE(hash.Finish(&digest));
  return digest;
}

// Holds the three handles a copy needs. SetUp() opens only the folder of copies; a test calls
// OpenSource() and MakeFolder() itself, so that it can put a file or a link in the way between the
// steps.
class DatabaseCopyTest : public InFreshFolder {
 protected:
  void SetUp() override {
    InFreshFolder::SetUp();
    fs::create_directory("copies");
    copies_ = OpenFolder("copies", &error_);
    ASSERT_TRUE(copies_) << Describe(error_);
  }
  void TearDown() override {
    // The handles are closed before the base class's turn, since on Windows an open handle can
    // keep a file or folder from being removed.
    source_.Close();
    folder_handle_.Close();
    copies_.Close();
    InFreshFolder::TearDown();
  }

  // The run's copy folder, made at a fixed time.
  void MakeFolder() {
    // A failed ASSERT returns from this helper only, and the test that called it goes on.
    folder_handle_ = MakeCopyFolder(copies_, kNow, &folder_name_, &error_);
    ASSERT_TRUE(folder_handle_) << Describe(error_);
  }

  void OpenSource(const std::string& bytes) {
    WriteFile("halvodb.dat", bytes);
    source_ = OpenToRead("halvodb.dat", &error_);
    ASSERT_TRUE(source_) << Describe(error_);
  }

  // Names the copy only after MakeFolder() has filled in folder_name_.
  fs::path CopyPath() const { return fs::path("copies") / folder_name_ / "halvodb.dat"; }

  // 20261226T134000Z. With a fixed time a test can work out the folder's name beforehand, and
  // asking twice gives the same name twice.
  static constexpr std::int64_t kNow = 1798292400;
  SystemError error_;
  File copies_;
  File folder_handle_;
  File source_;
  std::string folder_name_;
};

TEST_F(DatabaseCopyTest, TheCopyFolderIsNamedForTheTimeAndThisProcess) {
  MakeFolder();
  EXPECT_EQ(folder_name_, CopyFolderName(kNow, CurrentProcessId()));
  EXPECT_TRUE(fs::is_directory(fs::path("copies") / folder_name_));
  std::string again;
  // The same time and the same process give the same name, so the second call meets the first
  // one's folder and must fail, not share it.
  EXPECT_FALSE(MakeCopyFolder(copies_, kNow, &again, &error_));
  EXPECT_NE(error_.code, 0);
}

class CopySizeTest : public DatabaseCopyTest, public testing::WithParamInterface<std::size_t> {};

// The digest is compared with one taken from the bytes in memory, and the copy is read back from
// the disk, so a digest of something other than what was written would show. The source is read
// again too: copying must not change it.
TEST_P(CopySizeTest, CopiesEveryByteAndGivesTheirDigest) {
  const std::string bytes = Bytes(GetParam());
  OpenSource(bytes);
  MakeFolder();
  CopyMade made;
  ASSERT_TRUE(CopyDatabase(source_, folder_handle_, "halvodb.dat", &made, &error_))
      << Describe(error_);
  EXPECT_EQ(made.size, bytes.size());
  EXPECT_EQ(made.digest, DigestOf(bytes));
  EXPECT_EQ(FileBytes(CopyPath()), bytes);
  EXPECT_EQ(FileBytes("halvodb.dat"), bytes);
}

// Nothing, one byte, the sizes on and beside 64 KiB, and 5242883 bytes, which is 80 times 64 KiB
// and 3 more, so that a long copy ends in a short piece.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest,
                         testing::Values(0, 1, 65535, 65536, 65537, 5 * 1024 * 1024 + 3),
                         [](const testing::TestParamInfo<std::size_t>& test) {
                           return "Bytes" + std::to_string(test.param);
                         });

// The library writes through a handle of its own while the tool holds the
// one it copies through: the copy is of the file as it is now.
TEST_F(DatabaseCopyTest, CopiesWhatAnotherHandleWroteWhileTheSourceWasHeld) {
  OpenSource(std::string(100000, 'a'));
  {
    // Opened for both reading and writing, since writing alone would empty the file. The text at
    // offset 10 replaces bytes and adds none, so 100000 and the 70000 at the end make 170000. The
    // block closes the stream, which puts its buffer into the file before the copy is made.
    std::fstream other("halvodb.dat", std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(10);
    other << "written by the library";
    other.seekp(0, std::ios::end);
    other << std::string(70000, 'b');
  }
  const std::string now = FileBytes("halvodb.dat");
  ASSERT_EQ(now.size(), 170000u);
  MakeFolder();
  CopyMade made;
  ASSERT_TRUE(CopyDatabase(source_, folder_handle_, "halvodb.dat", &made, &error_))
      << Describe(error_);
  EXPECT_EQ(FileBytes(CopyPath()), now);
  EXPECT_EQ(made.digest, DigestOf(now));
}

TEST_F(DatabaseCopyTest, ATargetThatExistsIsLeftAsItIs) {
  OpenSource("database");
  MakeFolder();
  // Takes the copy's own name before the copy is made. Removing a failed copy must not reach this
  // file, which the call did not make.
  WriteFile(CopyPath().string(), "earlier");
  CopyMade made;
  EXPECT_FALSE(CopyDatabase(source_, folder_handle_, "halvodb.dat", &made, &error_));
  EXPECT_NE(error_.code, 0);
  EXPECT_EQ(FileBytes(CopyPath()), "earlier");
}

// A source that cannot be read (a folder's handle) fails after the copy is made.
TEST_F(DatabaseCopyTest, AFailedCopyIsRemoved) {
  MakeFolder();
  CopyMade made;
  EXPECT_FALSE(CopyDatabase(copies_, folder_handle_, "halvodb.dat", &made, &error_));
  EXPECT_EQ(error_.context, "halvodb.dat");
  EXPECT_FALSE(fs::exists(CopyPath()));
  // Only the file is taken away; the run's folder stays, empty.
  EXPECT_TRUE(fs::is_empty(fs::path("copies") / folder_name_));
}

TEST_F(DatabaseCopyTest, TheFreeSpaceIsTheFileSystemsRoomForThisUser) {
  std::uint64_t bytes = 0;
  ASSERT_TRUE(FreeSpace(copies_, &bytes, &error_)) << Describe(error_);
  // Of the standard library's figures this is the one for a user without privileges; "free" may
  // also count blocks kept for the system.
  const std::uintmax_t available = fs::space("copies").available;
  EXPECT_GT(bytes, 0u);
  // Others write on the file system meanwhile.
  const std::uint64_t margin = std::uint64_t{256} * 1024 * 1024;
  EXPECT_LT(bytes, available + margin);
  // The margin is added on the left, not taken from the right: the numbers are unsigned, and with
  // less than 256 MiB available the difference would wrap to a huge one.
  EXPECT_GT(bytes + margin, available);
}

TEST_F(DatabaseCopyTest, TheNewestCopiesOfRunsThatEndedWellAreKept) {
  // Two runs share the second 080000, and their ids, 99 and 100, sort the other way round as text.
  const std::vector<std::string> ended_well = {"20261220-101010-7", "20261224-080000-99",
                                               "20261224-080000-100", "20261218-235959-5",
                                               "20261225-000000-3"};
  for (const std::string& name : ended_well) {
    // A folder inside the copy makes the removal go deeper than one level.
    fs::create_directories(fs::path("copies") / name / "replaced");
    WriteFile((fs::path("copies") / name / "halvodb.dat").string(), "copy");
  }
  fs::create_directory("copies/20261201-000000-1");  // a run that awaits its put-back
  fs::create_directory("copies/kept-by-hand");
  std::vector<std::string> named = ended_well;
  // Neither name may use up one of the three places. If the folder without a time or the second
  // mention of 20261225-000000-3 counted, 20261224-080000-99 would be removed; as it is, it is the
  // third one kept.
  named.push_back("kept-by-hand");
  named.push_back("20261225-000000-3");
  ASSERT_TRUE(KeepNewestCopies(copies_, named, 3, &error_)) << Describe(error_);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator("copies")) {
    left.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no set order. The expected list is in text order, so
  // "-100" stands before "-99".
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"20261201-000000-1", "20261224-080000-100",
                                      "20261224-080000-99", "20261225-000000-3", "kept-by-hand"}));
}

// The copies of runs before and after the folders' names took the clock's
// mark are pruned by their times alone.
TEST_F(DatabaseCopyTest, TheNewestCopiesAreKeptAcrossBothFormsOfNames) {
  // The hours run 8, 7, 9, 10, and the two newest have one form each. In text order both names
  // with a T would come last, and the copy of 10 o'clock would be lost.
  const std::vector<std::string> ended_well = {"20261224-080000-99", "20261224T070000Z-5",
                                               "20261224T090000Z-6", "20261224-100000-100"};
  for (const std::string& name : ended_well) {
    fs::create_directories(fs::path("copies") / name);
  }
  ASSERT_TRUE(KeepNewestCopies(copies_, ended_well, 2, &error_)) << Describe(error_);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator("copies")) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"20261224-100000-100", "20261224T090000Z-6"}));
}

// Two runs in one second, the later with a lower process id (Windows reuses
// small ones): the one that ended later is the newer.
TEST_F(DatabaseCopyTest, RunsOfOneSecondAreNewestByTheOrderTheyEnded) {
  // Listed in the order the runs ended. Going by the process id would keep 300 and remove 7, the
  // later one.
  const std::vector<std::string> ended_well = {"20261225-000000-300", "20261225-000000-7"};
  for (const std::string& name : ended_well) {
    fs::create_directories(fs::path("copies") / name);
  }
  ASSERT_TRUE(KeepNewestCopies(copies_, ended_well, 1, &error_)) << Describe(error_);
  EXPECT_FALSE(fs::exists("copies/20261225-000000-300"));
  EXPECT_TRUE(fs::exists("copies/20261225-000000-7"));
}

// Links may be made by anyone who may write the folder; on Windows making
// one may need a right the test lacks.
bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
  std::error_code error;
  if (folder) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
}

// Adds a folder "elsewhere", outside the copies, as the target of the links. Each test ends with a
// look at it, since a call can fail and still have written or removed something through the link.
class LinkTest : public DatabaseCopyTest {
 protected:
  void SetUp() override {
    DatabaseCopyTest::SetUp();
    fs::create_directory("elsewhere");
    WriteFile("elsewhere/file", "theirs");
  }
  void ExpectElsewhereUntouched() {
    EXPECT_EQ(FileBytes("elsewhere/file"), "theirs");
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator("elsewhere")) {
      entries.push_back(entry.path().filename().string());
    }
    // The whole listing is compared, so that a file added beside the first one shows as well.
    EXPECT_EQ(entries, std::vector<std::string>{"file"});
  }
};

TEST_F(LinkTest, ALinkInPlaceOfTheCopyFolderIsRefused) {
  const fs::path link = fs::path("copies") / CopyFolderName(kNow, CurrentProcessId());
  // The target is absolute because a relative one is looked up from the link's own folder, here
  // "copies", and would lead nowhere.
  if (!MakeLink(fs::absolute("elsewhere"), link, true)) {
    GTEST_SKIP() << "no link can be made here";
  }
  std::string name;
  EXPECT_FALSE(MakeCopyFolder(copies_, kNow, &name, &error_));
  EXPECT_FALSE(OpenFolder(link.string(), &error_));
  ExpectElsewhereUntouched();
}

TEST_F(LinkTest, ALinkInPlaceOfTheCopyIsRefused) {
  OpenSource("database");
  MakeFolder();
  if (!MakeLink(fs::absolute("elsewhere/file"), CopyPath(), false)) {
    GTEST_SKIP() << "no link can be made here";
  }
  CopyMade made;
  EXPECT_FALSE(CopyDatabase(source_, folder_handle_, "halvodb.dat", &made, &error_));
  ExpectElsewhereUntouched();
  // is_symlink looks at the link itself: the refused copy has neither replaced nor removed it.
  EXPECT_TRUE(fs::is_symlink(CopyPath()));
}

TEST_F(LinkTest, ACopyRemovedIsNeverFollowedThroughALink) {
  const std::string old_copy = "20261201-000000-1";
  const std::string old_link = "20261202-000000-2";
  fs::create_directory(fs::path("copies") / old_copy);
  // A link in each place that the removal meets: one inside an old copy's folder, and one standing
  // as an old copy itself.
  if (!MakeLink(fs::absolute("elsewhere"), fs::path("copies") / old_copy / "inner", true) ||
      !MakeLink(fs::absolute("elsewhere"), fs::path("copies") / old_link, true)) {
    GTEST_SKIP() << "no link can be made here";
  }
  fs::create_directory("copies/20261203-000000-3");
  ASSERT_TRUE(KeepNewestCopies(copies_, {old_copy, old_link, "20261203-000000-3"}, 1, &error_))
      << Describe(error_);
  // symlink_status does not follow the link. A plain exists() would look at the target, and would
  // also call a link with a missing target gone while it was still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path("copies") / old_copy)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path("copies") / old_link)));
  EXPECT_TRUE(fs::is_directory("copies/20261203-000000-3"));
  ExpectElsewhereUntouched();
}

}  // namespace

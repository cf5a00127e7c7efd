// The in-use check on real files, held by a helper program that stands in
// for the client and lets go when told to, through its standard input.
#include "in_use/in_use.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/unit/child_process.h"
#include "tests/unit/fresh_folder.h"

namespace {

using InUseTest = InFreshFolder;

TEST_F(InUseTest, AFileNobodyHoldsIsThereAndNotInUse) {
  WriteFile("halvodb.dat", "bytes");
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_EQ(use.name, "halvodb.dat");
  EXPECT_TRUE(use.exists);
  EXPECT_FALSE(use.in_use);
  // The streamed description is evaluated and printed only when the expectation fails, so a check
  // that could not be made shows its reason.
  EXPECT_FALSE(use.failed) << Describe(use.failure);
  EXPECT_TRUE(use.programs.empty());
}

// Nothing is written into the fresh folder first. A missing file has to come out as an answer and
// not as a failed check, because the look at a whole database below also reports companions that
// do not exist.
TEST_F(InUseTest, AMissingFileIsNeitherThereNorInUse) {
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_FALSE(use.exists);
  EXPECT_FALSE(use.in_use);
  EXPECT_FALSE(use.failed) << Describe(use.failure);
}

// One way of holding the file. `arguments` follow the file's name on the helper's command line;
// `name` ends the test's name, so it must be unique and made of letters, digits or underscores.
struct HoldCase {
  const char* name;
  std::vector<std::string> arguments;
};

class HeldFileTest : public InFreshFolder, public testing::WithParamInterface<HoldCase> {};

TEST_P(HeldFileTest, IsInUseUntilTheHolderLetsGo) {
  WriteFile("halvodb.dat", "bytes");
  std::vector<std::string> arguments = {"halvodb.dat"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ChildProcess holder(HelperProgram("hold_file"), arguments);
  // Without waiting for this line the check could run before the helper has opened the file, and
  // find it free.
  ASSERT_EQ(holder.ReadLine(), "held");
  const FileUse held = CheckFileInUse("halvodb.dat");
  EXPECT_TRUE(held.exists);
  EXPECT_TRUE(held.in_use);
  EXPECT_FALSE(held.failed) << Describe(held.failure);
  holder.WriteLine("let go");
  // The same handshake the other way: a check made before "released" could still meet the open
  // file.
  ASSERT_EQ(holder.ReadLine(), "released");
  EXPECT_FALSE(CheckFileInUse("halvodb.dat").in_use);
  EXPECT_EQ(holder.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldFileTest,
                         testing::Values(HoldCase{"Open", {}}, HoldCase{"OpenAndLocked", {"lock"}}),
                         [](const testing::TestParamInfo<HoldCase>& test) {
                           return std::string(test.param.name);
                         });

// Gives the entry called `name`, or null when the look has none. The pointer leads into `look`, so
// it is good only while that vector lives unchanged.
const FileUse* Find(const std::vector<FileUse>& look, const std::string& name) {
  for (const FileUse& use : look) {
    if (use.name == name) {
      return &use;
    }
  }
  return nullptr;
}

// The holder lets go while the check waits: the look after it finds nothing.
TEST_F(InUseTest, ADatabaseWhoseCompanionIsHeldForAMomentIsLookedAtAgain) {
  WriteFile("halvodb.dat", "bytes");
  WriteFile("halvodb.dat-journal", "journal");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat-journal"});
  ASSERT_EQ(holder.ReadLine(), "held");
  int waits = 0;
  // The 60 seconds only have to outlast the first look; the test does not depend on their running
  // out, since the callback itself ends the hold.
  const std::vector<FileUse> look =
      CheckDatabaseInUse({"halvodb.dat", "NewArbitrage.dat"}, std::chrono::seconds(60),
                         [&](const std::vector<FileUse>& first) {
                           ++waits;
                           const FileUse* journal = Find(first, "halvodb.dat-journal");
                           EXPECT_TRUE(journal != nullptr && journal->in_use);
                           // Reading "released" before the callback returns makes sure that the
                           // second look starts with the journal already let go.
                           holder.WriteLine("let go");
                           EXPECT_EQ(holder.ReadLine(), "released");
                         });
  EXPECT_EQ(waits, 1);
  // Four names for each database, in the order the databases were given: the file, then -journal,
  // -wal and -shm. Two databases make eight entries.
  const char* const names[] = {"halvodb.dat",          "halvodb.dat-journal",
                               "halvodb.dat-wal",      "halvodb.dat-shm",
                               "NewArbitrage.dat",     "NewArbitrage.dat-journal",
                               "NewArbitrage.dat-wal", "NewArbitrage.dat-shm"};
  // This must stop the test on a mismatch, because the loop below indexes `names` by the size of
  // `look`.
  ASSERT_EQ(look.size(), std::size(names));
  for (std::size_t i = 0; i < look.size(); ++i) {
    EXPECT_EQ(look[i].name, names[i]);
    EXPECT_FALSE(look[i].in_use) << look[i].name;
    EXPECT_FALSE(look[i].failed) << Describe(look[i].failure);
    // Only entries 0 and 1, halvodb.dat and its journal, were written. The other six are reported
    // all the same, as not existing.
    EXPECT_EQ(look[i].exists, i < 2) << look[i].name;
  }
}

TEST_F(InUseTest, ADatabaseHeldPastThePatienceIsInUseWithoutWaiting) {
  WriteFile("halvodb.dat", "bytes");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat"});
  ASSERT_EQ(holder.ReadLine(), "held");
  int waits = 0;
  // A patience of zero turns the waiting off: the callback is not called and the result still
  // shows the holder.
  const std::vector<FileUse> look = CheckDatabaseInUse(
      {"halvodb.dat"}, std::chrono::milliseconds(0), [&](const std::vector<FileUse>&) { ++waits; });
  EXPECT_EQ(waits, 0);
  const FileUse* database = Find(look, "halvodb.dat");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->in_use);
}

// A first look that takes longer than the patience is looked at again all
// the same, and the run says that it waits.
TEST_F(InUseTest, ADatabaseHeldIsLookedAtAgainHoweverShortThePatience) {
  WriteFile("halvodb.dat", "bytes");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat"});
  ASSERT_EQ(holder.ReadLine(), "held");
  int waits = 0;
  // One millisecond is enough to get one wait and a second look. The helper is never told to let
  // go, so that look finds the file in use again.
  const std::vector<FileUse> look = CheckDatabaseInUse(
      {"halvodb.dat"}, std::chrono::milliseconds(1), [&](const std::vector<FileUse>&) { ++waits; });
  EXPECT_EQ(waits, 1);
  const FileUse* database = Find(look, "halvodb.dat");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->in_use);
}

}  // namespace

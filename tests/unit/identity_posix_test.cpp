// A database's identity when the system cannot tell part of it.
#include <gtest/gtest.h>

#include <string>

#include "copies/put_back.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

using IdentityFailureTest = InFreshFolder;

// A companion whose status cannot be had (its name is too long for the file
// system, the database's is not) fails the whole identity, leaving none of it:
// a file's status without its companions could match a changed database.
TEST_F(IdentityFailureTest, LeavesNoHalfIdentity) {
  const std::string database(250, 'd');
  WriteFile(database, "a database");
  DatabaseIdentity identity;
  SystemError error;
  ASSERT_FALSE(IdentifyDatabase(database, &identity, &error));
  EXPECT_TRUE(identity == DatabaseIdentity());
}

}  // namespace

// Pins the bytes that reach the library and the console for Chinese text: the
// sources are UTF-8, the tool's texts must be GBK.
#include <gtest/gtest.h>

#include <string>

#include "arbdb/arbitrage_upgrade.h"
#include "maindb/main_upgrade.h"
#include "tests/unit/fake_connection.h"

namespace {

TEST(GbkBytes, MainStatementReachesTheLibraryAsGbk) {
  const UpgradeStep& step30 = MainUpgradeSteps()[1];
  ASSERT_EQ(step30.number, 30);
  EXPECT_EQ(std::string(step30.statements[0]),
            "update panesconfig set name='\xd0\xd0\xc7\xe9\xc5\xcc\xbf\xda' where id=17");
}

TEST(GbkBytes, ArbitrageMessageIsPrintedAsGbk) {
  FakeConnection db;
  db.fail_all = true;
  testing::internal::CaptureStdout();
  UpgradeArbitrageDatabase(db, ReadArbitrageVersionRow(db));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string stamp_failed =
      "\x0a\x20\xb8\xfc\xd0\xc2\x20\x41\x72\x44\x42\x20\xb8\xfc\xd0\xc2\xba\xc5\xca\xa7\xb0\xdc";
  EXPECT_EQ(out.substr(0, stamp_failed.size()), stamp_failed);
  EXPECT_EQ(out.substr(out.size() - stamp_failed.size()), stamp_failed);
}

}  // namespace

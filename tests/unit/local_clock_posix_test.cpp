// The local clock as the C library's zone, TZ, gives it: east and west of
// UTC, zones half an hour off, summer time, and a local date that is not the
// UTC date. The zones are POSIX rules, which need no zone files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "clock/shown_time.h"

namespace {

struct ZoneCase {
  const char* zone;
  std::int64_t utc;
  const char* shown;
};

class LocalClockTest : public testing::TestWithParam<ZoneCase> {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    had_zone_ = zone != nullptr;
    zone_ = had_zone_ ? zone : "";
    ASSERT_EQ(setenv("TZ", GetParam().zone, 1), 0);
    tzset();
  }
  void TearDown() override {
    if (had_zone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_zone_ = false;
  std::string zone_;
};

TEST_P(LocalClockTest, ShowsTheZonesTimeWithItsOffset) {
  EXPECT_EQ(LocalTimeText(GetParam().utc), GetParam().shown);
}

// 1797591600 is 2026-12-18 11:00:00 UTC; 1797624000 is 20:00 that day,
// 1797559200 02:00; 1782907200 is 2026-07-01 12:00:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalClockTest,
    testing::Values(ZoneCase{"CST-8", 1797591600, "2026-12-18 19:00:00 +08:00"},
                    ZoneCase{"EST5EDT,M3.2.0,M11.1.0", 1797591600, "2026-12-18 06:00:00 -05:00"},
                    ZoneCase{"EST5EDT,M3.2.0,M11.1.0", 1782907200, "2026-07-01 08:00:00 -04:00"},
                    ZoneCase{"UTC0", 1797591600, "2026-12-18 11:00:00 +00:00"},
                    ZoneCase{"IST-5:30", 1797591600, "2026-12-18 16:30:00 +05:30"},
                    ZoneCase{"NPT-5:45", 1797591600, "2026-12-18 16:45:00 +05:45"},
                    ZoneCase{"NST3:30", 1797591600, "2026-12-18 07:30:00 -03:30"},
                    ZoneCase{"CST-8", 1797624000, "2026-12-19 04:00:00 +08:00"},
                    ZoneCase{"EST5EDT,M3.2.0,M11.1.0", 1797559200, "2026-12-17 21:00:00 -05:00"},
                    ZoneCase{"<+1345>-13:45", 1797624000, "2026-12-19 09:45:00 +13:45"}));

}  // namespace

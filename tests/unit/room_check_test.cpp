// The room a run needs for its copies: two of the databases with their
// change companions, and 16 MiB to spare, or it refuses with the line that
// names both figures.
#include "run/room_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t kSpare = 16u << 20;

struct RoomCase {
  const char* name;
  std::uint64_t databases;
  std::uint64_t free;
  const char* refusal;  // empty when there is room
};

class RoomFor : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomFor, IsTwiceTheDatabasesAndTheSpare) {
  const RoomCheck room = JudgeRoom(GetParam().databases, GetParam().free);
  EXPECT_EQ(room.outcome, *GetParam().refusal == '\0' ? RoomCheck::kEnough : RoomCheck::kNoRoom);
  EXPECT_EQ(room.refusal.English(), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomFor,
    ::testing::Values(
        RoomCase{"ExactlyEnough", 1000, 2000 + kSpare, ""},
        RoomCase{"OneByteShort", 1000, 1999 + kSpare,
                 "dbupgrade: no room for the copies of the databases: 16779216 bytes are needed "
                 "in dbupgrade-data, 16779215 are free; nothing was done\n"},
        RoomCase{"TheSpareAloneForNoDatabase", 0, kSpare, ""},
        RoomCase{"NoneFree", 0, 0,
                 "dbupgrade: no room for the copies of the databases: 16777216 bytes are needed "
                 "in dbupgrade-data, 0 are free; nothing was done\n"},
        // Databases past 4 GiB: the figures are not cut to 32 bits.
        RoomCase{"LargeDatabases", std::uint64_t{5} << 30, std::uint64_t{10} << 30,
                 "dbupgrade: no room for the copies of the databases: 10754195456 bytes are "
                 "needed in dbupgrade-data, 10737418240 are free; nothing was done\n"}),
    [](const testing::TestParamInfo<RoomCase>& test) { return std::string(test.param.name); });

}  // namespace

/*
 * Checks how the stored database version is read, with scripted mocks in place of the connection
 * and its recordsets. ReadMainDatabaseVersion prints the row it finds and returns its version;
 * when there is no row it sends a second query, and the answer decides between 11 and no version
 * at all. ReadMainVersionRow gives the row as part of an object that keeps the recordset until it
 * is destroyed. Both are tested on one fixture, whose mocks are strict: a test has to announce a
 * call before the code under test makes it.
 */
#include "maindb/main_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testing::_;
using testing::DoAll;
using testing::InSequence;
using testing::Return;
using testing::SetArgPointee;

constexpr char kQuery[] = "select dbversion,productver from verinfo;";

// Release is mocked too and frees nothing: the recordsets are members of the fixture, and a test
// only checks that they are handed back.
class MockRecordset : public DbRecordset {
 public:
  MOCK_METHOD(bool, IsEof, (), (override));
  MOCK_METHOD(std::int32_t, GetInt, (int), (override));
  MOCK_METHOD(const char*, GetString, (int), (override));
  MOCK_METHOD(void, Release, (), (override));
};

class MockConnection : public DbConnection {
 public:
  MOCK_METHOD(int, Open, (const char*, int, int, int, int), (override));
  MOCK_METHOD(int, Execute, (const char*), (override));
  MOCK_METHOD(int, Query, (const char*, DbRecordset**), (override));
  MOCK_METHOD(int, Close, (), (override));
};

class ReadMainDatabaseVersionTest : public testing::Test {
 protected:
  // Runs the routine and returns what it printed.
  std::string Read(std::int32_t* version) {
    testing::internal::CaptureStdout();
    // A missing version comes back as -1000, which no test expects, so it can't pass for a stored
    // one.
    VerinfoProbe probe = VerinfoProbe::kFailed;
    *version = ReadMainDatabaseVersion(db_, &probe).value_or(-1000);
    return testing::internal::GetCapturedStdout();
  }

  // Status and recordset are set apart from each other, so a test can pair a failed status with a
  // row or a success with none. The query has to be sent exactly once.
  void QueryGives(int status, DbRecordset* result) {
    EXPECT_CALL(db_, Query(testing::StrEq(kQuery), _))
        .WillOnce(DoAll(SetArgPointee<1>(result), Return(status)));
  }

  // The verinfo probe that follows a query without a row finds no table.
  void ProbeFindsNoTable() {
    EXPECT_CALL(db_, Query(testing::StrEq(kVerinfoTableQuery), _))
        .WillOnce(DoAll(SetArgPointee<1>(&probe_result_), Return(0)));
    // The probe answers with a number in a row: 0 for no table here, 1 for an existing one in
    // NoRowWithAVerinfoTableGivesNoVersion.
    EXPECT_CALL(probe_result_, IsEof()).WillOnce(Return(false));
    EXPECT_CALL(probe_result_, GetInt(0)).WillOnce(Return(0));
    EXPECT_CALL(probe_result_, Release());
  }

  testing::StrictMock<MockConnection> db_;
  testing::StrictMock<MockRecordset> result_;
  testing::StrictMock<MockRecordset> probe_result_;
};

TEST_F(ReadMainDatabaseVersionTest, NoResultWithoutVerinfoGivesElevenSilently) {
  for (int status : {0, 1}) {
    // Each pass adds fresh expectations. gMock tries the newest first, so those used up by the
    // first pass do not catch the second one's calls.
    QueryGives(status, nullptr);
    ProbeFindsNoTable();
    std::int32_t version = 0;
    EXPECT_EQ(Read(&version), "");
    EXPECT_EQ(version, 11);
  }
}

TEST_F(ReadMainDatabaseVersionTest, ResultWithoutRowIsReleasedAndWithoutVerinfoGivesEleven) {
  QueryGives(0, &result_);
  {
    // No column read is announced, so GetInt or GetString on the empty result would fail the test.
    InSequence order;
    EXPECT_CALL(result_, IsEof()).WillOnce(Return(true));
    EXPECT_CALL(result_, Release());
  }
  ProbeFindsNoTable();
  std::int32_t version = 0;
  EXPECT_EQ(Read(&version), "");
  EXPECT_EQ(version, 11);
}

// Starting from 11 would run every step again on an upgraded database.
TEST_F(ReadMainDatabaseVersionTest, NoRowWithAVerinfoTableGivesNoVersion) {
  QueryGives(0, nullptr);
  EXPECT_CALL(db_, Query(testing::StrEq(kVerinfoTableQuery), _))
      .WillOnce(DoAll(SetArgPointee<1>(&probe_result_), Return(0)));
  EXPECT_CALL(probe_result_, IsEof()).WillOnce(Return(false));
  EXPECT_CALL(probe_result_, GetInt(0)).WillOnce(Return(1));
  EXPECT_CALL(probe_result_, Release());
  // Starts as another value than the expected one, to show that the call sets it.
  VerinfoProbe probe = VerinfoProbe::kNoTable;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadMainDatabaseVersion(db_, &probe), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(probe, VerinfoProbe::kTableWithoutRow);
}

struct RowCase {
  const char* name;
  int query_status;
  std::int32_t stored;
  const char* product;
  const char* printed;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ReadMainDatabaseVersionRowTest : public ReadMainDatabaseVersionTest,
                                       public testing::WithParamInterface<RowCase> {};

TEST_P(ReadMainDatabaseVersionRowTest, PrintsTheRowReleasesItOnceAndReturnsTheVersion) {
  const RowCase& c = GetParam();
  QueryGives(c.query_status, &result_);
  {
    // The recordset may go back only after both columns are read. No probe is announced, so a
    // second query would fail on the strict connection.
    InSequence order;
    EXPECT_CALL(result_, IsEof()).WillOnce(Return(false));
    EXPECT_CALL(result_, GetInt(0)).WillOnce(Return(c.stored));
    EXPECT_CALL(result_, GetString(1)).WillOnce(Return(c.product));
    EXPECT_CALL(result_, Release());
  }
  std::int32_t version = 0;
  EXPECT_EQ(Read(&version), c.printed);
  EXPECT_EQ(version, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadMainDatabaseVersionRowTest,
    testing::Values(RowCase{"Thirty", 0, 30, "6.8.3", "dbversion: 30, product version: 6.8.3"},
                    // A result handed out with a failed status is read like any other.
                    RowCase{"FailedStatus", 5, 28, "6.8.3",
                            "dbversion: 28, product version: 6.8.3"},
                    RowCase{"ZeroAndEmptyText", 0, 0, "", "dbversion: 0, product version: "},
                    RowCase{"Negative", 0, -7, "x", "dbversion: -7, product version: x"},
                    RowCase{"AboveTarget", 0, 60, "9", "dbversion: 60, product version: 9"},
                    // No text from the library prints an empty product version.
                    RowCase{"NullText", 0, 52, nullptr, "dbversion: 52, product version: "}),
    [](const testing::TestParamInfo<RowCase>& test) { return std::string(test.param.name); });

class ReadMainVersionRowTest : public ReadMainDatabaseVersionTest,
                               public testing::WithParamInterface<int> {};

// The status check and the run share this reading: a failed status changes
// nothing but `query_failed`.
TEST_P(ReadMainVersionRowTest, ARowIsReadWhateverTheStatusAndHeldUntilItGoes) {
  const int status = GetParam();
  QueryGives(status, &result_);
  {
    InSequence order;
    EXPECT_CALL(result_, IsEof()).WillOnce(Return(false));
    EXPECT_CALL(result_, GetInt(0)).WillOnce(Return(44));
    EXPECT_CALL(result_, GetString(1)).WillOnce(Return("6.8.3"));
  }
  {
    const MainVersionRead read = ReadMainVersionRow(db_);
    // A strict mock: a Release before this point fails the test.
    testing::Mock::VerifyAndClearExpectations(&result_);
    EXPECT_EQ(read.query_failed, status != 0);
    ASSERT_TRUE(read.row.has_value());
    // The expectations are cleared by now, so `version` and `product_version` have to answer from
    // what was read before; another GetInt or GetString would fail.
    EXPECT_EQ(read.row->version(), 44);
    EXPECT_STREQ(read.row->product_version(), "6.8.3");
    // Announced only here, so the release has to come from `read` going out of scope at the brace
    // below.
    EXPECT_CALL(result_, Release());
  }
  testing::Mock::VerifyAndClearExpectations(&result_);
}

TEST_P(ReadMainVersionRowTest, NoRowIsNoneWhateverTheStatus) {
  const int status = GetParam();
  QueryGives(status, &result_);
  {
    InSequence order;
    EXPECT_CALL(result_, IsEof()).WillOnce(Return(true));
    EXPECT_CALL(result_, Release());
  }
  const MainVersionRead read = ReadMainVersionRow(db_);
  EXPECT_EQ(read.query_failed, status != 0);
  EXPECT_FALSE(read.row.has_value());
}

INSTANTIATE_TEST_SUITE_P(QueryStatuses, ReadMainVersionRowTest, testing::Values(0, 5),
                         [](const testing::TestParamInfo<int>& test) {
                           return test.param == 0 ? std::string("Succeeded") : "Failed";
                         });

}  // namespace

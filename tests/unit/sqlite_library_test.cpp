// The SQLite-backed library on real files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gbk/gbk_text.h"
#include "halvodb/halvodb.h"

namespace {

namespace fs = std::filesystem;

class SqliteLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Unique per run: other builds may run the same tests at the same time.
    dir_ =
        fs::path(testing::TempDir()) /
        ("halvodb-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directories(dir_));
    db_ = CreateHalvoDB();
    ASSERT_NE(db_, nullptr);
    // Connections live until the process ends, as the tool keeps them; the
    // list is never destroyed, so they are still held when leaks are checked.
    static auto* made = new std::vector<DbConnection*>();
    made->push_back(db_);
  }
  void TearDown() override {
    db_->Close();
    fs::remove_all(dir_);
  }

  std::string File(const char* name) const { return (dir_ / name).string(); }

  // The first column of the first row, or "<none>" when no result or row.
  std::string QueryText(const char* statement) {
    DbRecordset* result = nullptr;
    db_->Query(statement, &result);
    if (result == nullptr) {
      return "<none>";
    }
    std::string text = "<none>";
    if (!result->IsEof()) {
      const char* value = result->GetString(0);
      text = value != nullptr ? value : "<null>";
    }
    result->Release();
    return text;
  }

  fs::path dir_;
  DbConnection* db_ = nullptr;
};

TEST_F(SqliteLibraryTest, ReadWriteModeOpensOnlyAnExistingFile) {
  const std::string name = File("halvodb.dat");
  EXPECT_NE(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_NE(db_->Execute("create table t(x);"), 0);  // nothing is open

  EXPECT_EQ(db_->Open(name.c_str(), 1, 6, 0, 0), 0);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(db_->Execute("create table t(x);"), 0);
  EXPECT_NE(db_->Open(name.c_str(), 1, 2, 0, 0), 0);  // already open
  EXPECT_EQ(db_->Close(), 0);

  EXPECT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(db_->Execute("insert into t values(1);"), 0);
}

// The benchmark's shell replay reads the timeout from halvodb.h as well.
TEST_F(SqliteLibraryTest, OpenSetsTheBusyTimeout) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  EXPECT_EQ(QueryText("pragma busy_timeout;"), std::to_string(kBusyTimeoutMs));
}

TEST_F(SqliteLibraryTest, RefusesUnknownModesAndNullNames) {
  const std::string name = File("halvodb.dat");
  // 1, read-only, among them: the tool never asks for it.
  for (int mode : {0, 1, 3, 4, 5, 7, 8, 10, -1}) {
    EXPECT_NE(db_->Open(name.c_str(), 1, mode, 0, 0), 0) << mode;
  }
  EXPECT_NE(db_->Open(nullptr, 1, 6, 0, 0), 0);
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(SqliteLibraryTest, ClosedConnectionFailsEveryOperationWithoutAResult) {
  DbRecordset* result = nullptr;
  EXPECT_NE(db_->Query("select 1;", &result), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(db_->Execute("select 1;"), 0);
  EXPECT_NE(db_->Close(), 0);
}

TEST_F(SqliteLibraryTest, ChineseTextRoundTripsAsGbkAndIsStoredAsUtf8) {
  const std::string name = File("halvodb.dat");
  ASSERT_EQ(db_->Open(name.c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table panes(id integer, name text);"), 0);
  // "行情盘口" in GBK.
  ASSERT_EQ(db_->Execute("insert into panes values(17, '\xd0\xd0\xc7\xe9\xc5\xcc\xbf\xda');"), 0);
  EXPECT_EQ(QueryText("select name from panes;"), "\xd0\xd0\xc7\xe9\xc5\xcc\xbf\xda");
  EXPECT_EQ(QueryText("select hex(name) from panes;"), "E8A18CE68385E79B98E58FA3");
}

// Every character that GBK holds, as the library's conversion reads it: the
// one-byte euro sign, then each valid two-byte character.
std::string EveryGbkCharacter() {
  std::string all = "\x80";
  std::string utf8;
  for (int lead = 0x81; lead <= 0xfe; ++lead) {
    for (int trail = 0x40; trail <= 0xfe; ++trail) {
      const char in[] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (GbkToUtf8(in, sizeof in, &utf8) == Conversion::kDone) {
        all.append(in, sizeof in);
      }
    }
  }
  return all;
}

// A text read back is copied into no more room than its UTF-8 takes in the
// file: no character of GBK may need more.
TEST_F(SqliteLibraryTest, EveryGbkCharacterComesBackAsItsOwnBytes) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  const std::string all = EveryGbkCharacter();
  ASSERT_GT(all.size(), 40000u);
  ASSERT_EQ(db_->Execute(("create table t(x text); insert into t values('" + all + "');").c_str()),
            0);
  EXPECT_EQ(QueryText("select x from t;"), all);
}

TEST_F(SqliteLibraryTest, StatementThatIsNotGbkFailsWithoutRunning) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table t(x text);"), 0);
  EXPECT_NE(db_->Execute("insert into t values('\x81');"), 0);  // a lead byte alone
  EXPECT_NE(db_->Execute("insert into t values('\xff\xff');"), 0);
  EXPECT_EQ(QueryText("select count(*) from t;"), "0");
}

TEST_F(SqliteLibraryTest, ResultsStandOnTheirFirstRowAndGuardTheirColumns) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table verinfo(dbversion integer, productver text);"
                         "insert into verinfo values(28, '6.8');"
                         "insert into verinfo values(29, NULL);"
                         "insert into verinfo values(9999999999, 'big');"),
            0);
  DbRecordset* result = nullptr;
  ASSERT_EQ(db_->Query("select dbversion, productver from verinfo order by rowid;", &result), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->IsEof());
  EXPECT_EQ(result->GetInt(0), 28);
  const char* product = result->GetString(1);
  EXPECT_STREQ(product, "6.8");
  EXPECT_EQ(result->GetInt(2), 0);
  EXPECT_EQ(result->GetInt(-1), 0);
  EXPECT_EQ(result->GetString(2), nullptr);
  EXPECT_STREQ(product, "6.8");  // still valid until Release
  result->Release();

  EXPECT_EQ(QueryText("select productver from verinfo where dbversion=29;"), "<null>");
  result = nullptr;
  ASSERT_EQ(db_->Query("select dbversion from verinfo where productver='big';", &result), 0);
  EXPECT_EQ(result->GetInt(0), 2147483647);
  result->Release();

  result = nullptr;
  ASSERT_EQ(db_->Query("select dbversion from verinfo where 0;", &result), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsEof());
  EXPECT_EQ(result->GetInt(0), 0);
  EXPECT_EQ(result->GetString(0), nullptr);
  result->Release();
}

TEST_F(SqliteLibraryTest, FailedQueryHandsOutNothing) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  DbRecordset* result = nullptr;
  EXPECT_NE(db_->Query("select dbversion from verinfo;", &result), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(db_->Query("select 1;", nullptr), 0);
}

TEST_F(SqliteLibraryTest, FileThatIsNotADatabaseFailsAtOpenAndIsLeftAlone) {
  const std::string name = File("halvodb.dat");
  const std::string bytes = "this is a text file, not a database\n";
  std::ofstream(name, std::ios::binary) << bytes;
  EXPECT_NE(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_NE(db_->Open(name.c_str(), 1, 6, 0, 0), 0);
  EXPECT_NE(db_->Execute("create table t(x);"), 0);
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// Another process's lock, held on the file until the test ends it.
class ClientLock {
 public:
  ClientLock(const std::string& name, const char* begin) {
    EXPECT_EQ(sqlite3_open(name.c_str(), &client_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(client_, "create table t(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(client_, begin, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~ClientLock() { sqlite3_close(client_); }
  ClientLock(const ClientLock&) = delete;
  ClientLock& operator=(const ClientLock&) = delete;

  void End() { EXPECT_EQ(sqlite3_exec(client_, "commit;", nullptr, nullptr, nullptr), SQLITE_OK); }

 private:
  sqlite3* client_ = nullptr;
};

TEST_F(SqliteLibraryTest, DatabaseThatCannotBeReadPastTheBusyTimeoutFailsToOpen) {
  const std::string name = File("halvodb.dat");
  ClientLock client(name, "begin exclusive;");

  EXPECT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), SQLITE_BUSY);
  // Nothing is open: statements fail at once instead of waiting.
  EXPECT_EQ(db_->Execute("insert into t values(1);"), SQLITE_MISUSE);

  client.End();
  EXPECT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(db_->Execute("insert into t values(1);"), 0);
}

TEST_F(SqliteLibraryTest,
       DatabaseLockedForWritingOpensAndReadsButAWriteFailsAndStopsTheConnection) {
  const std::string name = File("halvodb.dat");
  ClientLock client(name, "begin immediate;");

  ASSERT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(QueryText("select count(*) from t;"), "0");
  EXPECT_EQ(db_->Execute("insert into t values(1);"), SQLITE_BUSY);

  // The lock is gone, but the connection stopped at the fault: later work is
  // refused without waiting or writing, so no later step can stand without
  // the one that failed.
  client.End();
  EXPECT_EQ(db_->Execute("insert into t values(2);"), SQLITE_BUSY);
  DbRecordset* result = nullptr;
  EXPECT_EQ(db_->Query("select count(*) from t;", &result), SQLITE_BUSY);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(db_->Close(), 0);

  ASSERT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(QueryText("select count(*) from t;"), "0");
  EXPECT_EQ(db_->Execute("insert into t values(3);"), 0);
  EXPECT_EQ(QueryText("select group_concat(x) from t;"), "3");
}

// Failures of the statement itself leave the connection working.
TEST_F(SqliteLibraryTest, StatementsOwnFailuresDoNotStopTheConnection) {
  ASSERT_EQ(db_->Open(File("halvodb.dat").c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table lists(id integer primary key, name text not null);"), 0);
  ASSERT_EQ(db_->Execute("insert into lists values(117, 'a');"), 0);
  const struct {
    const char* statement;
    int rc;
  } failures[] = {
      {"insert into nosuch values(1);", SQLITE_ERROR},
      {"update lists set nosuch=1;", SQLITE_ERROR},
      {"alter table lists add name text;", SQLITE_ERROR},
      {"insert into lists values(117, 'b');", SQLITE_CONSTRAINT},
      {"insert into lists values(118, NULL);", SQLITE_CONSTRAINT},
      {"insert into lists valuse(119, 'c');", SQLITE_ERROR},
      {"insert into lists values(120, '\x81');", SQLITE_MISMATCH},  // not GBK
  };
  for (const auto& failure : failures) {
    EXPECT_EQ(db_->Execute(failure.statement), failure.rc) << failure.statement;
    EXPECT_EQ(db_->Execute("insert into lists(name) values('after');"), 0) << failure.statement;
  }
  DbRecordset* result = nullptr;
  EXPECT_EQ(db_->Query("select x from nosuch;", &result), SQLITE_ERROR);
  EXPECT_EQ(QueryText("select count(*) from lists where name='after';"), "7");
}

// SQLite's own limit on its memory makes it fail as when memory runs out.
TEST_F(SqliteLibraryTest, MemoryRunningOutInAQueryStopsTheConnection) {
  const std::string name = File("halvodb.dat");
  ASSERT_EQ(db_->Open(name.c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table verinfo(dbversion integer, productver text);"
                         "insert into verinfo values(28, printf('%.*c', 4000000, 'x'));"
                         "create table t(x);"),
            0);
  const sqlite3_int64 unlimited = sqlite3_hard_heap_limit64(1000000);
  DbRecordset* result = nullptr;
  EXPECT_EQ(db_->Query("select dbversion,productver from verinfo;", &result), SQLITE_NOMEM);
  EXPECT_EQ(result, nullptr);
  sqlite3_hard_heap_limit64(unlimited);

  EXPECT_EQ(db_->Execute("insert into t values(1);"), SQLITE_NOMEM);
  EXPECT_EQ(db_->Query("select 1;", &result), SQLITE_NOMEM);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(db_->Close(), 0);
  ASSERT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(QueryText("select count(*) from t;"), "0");
}

// A page of the file overwritten: the table on it cannot be read, the rest of
// the file can, but nothing more is done on the connection.
TEST_F(SqliteLibraryTest, DamagedPageStopsTheConnection) {
  const std::string name = File("halvodb.dat");
  ASSERT_EQ(db_->Open(name.c_str(), 1, 6, 0, 0), 0);
  ASSERT_EQ(db_->Execute("create table verinfo(dbversion integer); insert into verinfo values(28);"
                         "create table t(x);"),
            0);
  const std::string root = QueryText("select rootpage from sqlite_master where name='verinfo';");
  const std::string page_size = QueryText("pragma page_size;");
  ASSERT_EQ(db_->Close(), 0);
  {
    std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((std::stol(root) - 1) * std::stol(page_size));
    file << std::string(static_cast<std::size_t>(std::stol(page_size)), '\x5a');
  }

  ASSERT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  DbRecordset* result = nullptr;
  EXPECT_EQ(db_->Query("select dbversion from verinfo;", &result) & 0xff, SQLITE_CORRUPT);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(db_->Execute("insert into t values(1);") & 0xff, SQLITE_CORRUPT);
  EXPECT_EQ(db_->Close(), 0);
  ASSERT_EQ(db_->Open(name.c_str(), 1, 2, 0, 0), 0);
  EXPECT_EQ(QueryText("select count(*) from t;"), "0");
}

}  // namespace

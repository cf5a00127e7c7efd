/*
 * Checks what is read out of SQLite's files, and what is concluded from it, on headers built in
 * memory, with no database opened. Two builders lay out a database's header and a rollback
 * journal's header byte by byte, and the first tests parse them. The later tests give plain values
 * to the rules that tell a hot journal, a statement that is sure to write, and whether a database
 * cut off in mid-update is still as it was left.
 */
#include "engine_evidence/engine_evidence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Header(unsigned char write_version, unsigned char read_version, std::uint32_t counter) {
  // The zero is added by hand because std::string stops at the literal's own; it is the sixteenth
  // byte of SQLite's mark.
  std::string bytes = std::string("SQLite format 3") + '\0';
  bytes.resize(kDatabaseHeaderSize, '\0');
  bytes[16] = 0x10;  // page size 4096
  bytes[18] = static_cast<char>(write_version);
  bytes[19] = static_cast<char>(read_version);
  for (std::size_t i = 0; i < 4; ++i) {
    // Highest byte first, as SQLite stores its numbers: 0x01020304 becomes 01 02 03 04 at offsets
    // 24 to 27.
    bytes[24 + i] = static_cast<char>(counter >> (24 - 8 * i));
  }
  return bytes;
}

std::string JournalHeaderBytes(std::uint32_t records, std::uint32_t sector, std::uint32_t page) {
  std::string bytes = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
  // In SQLite's order: the count of records, the checksum's nonce, the database's size in pages
  // before the transaction, the sector size and the page size. The 7 and the 10 are only there to
  // fill their places.
  for (const std::uint32_t value : {records, 7u, 10u, sector, page}) {
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>(value >> (24 - 8 * i));
    }
  }
  return bytes;
}

}  // namespace

TEST(DatabaseHeader, GivesTheJournalModeAndTheChangeCounter) {
  const std::optional<DatabaseHeader> rollback = ReadDatabaseHeader(Header(1, 1, 0x01020304));
  ASSERT_TRUE(rollback);
  EXPECT_EQ(rollback->mode, JournalMode::kRollback);
  EXPECT_EQ(rollback->change_counter, 0x01020304u);
  EXPECT_EQ(ReadDatabaseHeader(Header(2, 2, 9))->mode, JournalMode::kWal);
  // The write and read versions must agree; 1 with 2 is neither mode.
  EXPECT_EQ(ReadDatabaseHeader(Header(1, 2, 9))->mode, JournalMode::kUnknown);
  EXPECT_FALSE(ReadDatabaseHeader(Header(1, 1, 9).substr(0, 99)));
  EXPECT_FALSE(ReadDatabaseHeader(std::string(kDatabaseHeaderSize, 'x')));
}

TEST(JournalHeader, CountsTheRecordsTheEnginePlaysBack) {
  // A record is a page with its number before it and its checksum after it, four bytes each: 4104
  // in all. There is room for five below, but the header's own count of 2 holds.
  const std::uint64_t record = 4096 + 8;
  const std::optional<JournalHeader> counted =
      ReadJournalHeader(JournalHeaderBytes(2, 512, 4096), 0, 512 + 5 * record);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->records, 2u);
  EXPECT_EQ(counted->sector_size, 512u);
  EXPECT_EQ(counted->page_size, 4096u);
  // All ones: to the journal's end, whole records only.
  EXPECT_EQ(ReadJournalHeader(JournalHeaderBytes(0xFFFFFFFFu, 512, 4096), 0, 512 + 3 * record + 9)
                ->records,
            3u);
  // Never more than the journal holds.
  EXPECT_EQ(ReadJournalHeader(JournalHeaderBytes(9, 512, 4096), 0, 512 + record)->records, 1u);
  // Sizes of 500 and 1000, which are no powers of two, make the header invalid, as does a missing
  // mark.
  EXPECT_FALSE(ReadJournalHeader(JournalHeaderBytes(2, 500, 4096), 0, 10000));
  EXPECT_FALSE(ReadJournalHeader(JournalHeaderBytes(2, 512, 1000), 0, 10000));
  EXPECT_FALSE(ReadJournalHeader(std::string(kJournalHeaderSize, '\0'), 0, 10000));
}

TEST(HotJournal, IsOneWithBytesAndAHeader) {
  // The journal's size and its first byte. 8720 is a sector of 512 and two records of 4104.
  EXPECT_TRUE(IsHotJournal(8720, 0xd9));
  EXPECT_FALSE(IsHotJournal(0, 0xd9));  // truncated at commit
  EXPECT_FALSE(IsHotJournal(8720, 0));  // its header zeroed at commit
}

TEST(AlwaysWrites, TellsTheStatementsThatWriteWheneverTheySucceed) {
  struct Case {
    const char* statement;
    bool writes;
  };
  // False means "cannot be sure", not "does not write": a table may exist already, a select may
  // give no rows, an update may match none, and "drop table" is left on that side too.
  for (const Case& c : {
           Case{"insert into listcolumns values(NULL,114,'买价', 3289650)", true},
           Case{"  INSERT INTO t VALUES (1)", true},
           Case{"ALTER TABLE quote ADD COLUMN x int", true},
           Case{"create table t(x)", true},
           Case{"CREATE INDEX i ON t(x)", true},
           Case{"create table if not exists t(x)", false},
           Case{"insert into t select * from u", false},
           Case{"insert or ignore into t values(1)", false},
           Case{"update verinfo set dbversion=52", false},
           Case{"delete from t where x=1", false},
           Case{"drop table t", false},
           Case{"", false},
       }) {
    EXPECT_EQ(AlwaysWrites(c.statement), c.writes) << c.statement;
  }
}

TEST(CutDatabase, IsAsLeftOnlyByTheEnginesOwnEvidence) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> left;
    JournalMode mode;
    bool hot;
    std::uint32_t counter;
    CutEvidence evidence;
  };
  // A commit in rollback mode adds one to the counter. So 42 after 41 is the statement itself,
  // committed before its progress was noted, but only without a hot journal; with one, the change
  // still to be undone started from 42. The step is taken in 32 bits, so 0 follows 0xFFFFFFFF.
  // With a write-ahead log the counter need not move at each commit, and proves nothing.
  for (const Case& c : {
           Case{"before the statement ran", 41, JournalMode::kRollback, false, 41,
                CutEvidence::kAsLeft},
           Case{"mid-statement, its journal hot", 41, JournalMode::kRollback, true, 41,
                CutEvidence::kAsLeft},
           Case{"committed before its progress", 41, JournalMode::kRollback, false, 42,
                CutEvidence::kAsLeft},
           Case{"one more with a hot journal", 41, JournalMode::kRollback, true, 42,
                CutEvidence::kChanged},
           Case{"written twice since", 41, JournalMode::kRollback, false, 43,
                CutEvidence::kChanged},
           Case{"an older file", 41, JournalMode::kRollback, false, 40, CutEvidence::kChanged},
           Case{"the counter wraps", 0xFFFFFFFFu, JournalMode::kRollback, false, 0,
                CutEvidence::kAsLeft},
           Case{"write-ahead log", 41, JournalMode::kWal, false, 41, CutEvidence::kCannotTell},
           Case{"no evidence", std::nullopt, JournalMode::kRollback, false, 41,
                CutEvidence::kCannotTell},
       }) {
    EXPECT_EQ(JudgeCutDatabase(c.left, c.mode, c.hot, c.counter), c.evidence) << c.name;
  }
}

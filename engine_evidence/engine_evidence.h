// What the database engine's own files tell of a database's writes, as pure
// functions on their bytes: the header's change counter, which moves with
// each write transaction that changes a page, and the rollback journal that
// the engine plays back before it next reads the database.
#ifndef DBUPGRADE_ENGINE_EVIDENCE_ENGINE_EVIDENCE_H_
#define DBUPGRADE_ENGINE_EVIDENCE_ENGINE_EVIDENCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The database header's first bytes that this tool reads.
constexpr std::size_t kDatabaseHeaderSize = 100;
// A journal's header, before its padding to the sector size.
constexpr std::size_t kJournalHeaderSize = 28;

enum class JournalMode { kRollback, kWal, kUnknown };

struct DatabaseHeader {
  JournalMode mode = JournalMode::kUnknown;
  std::uint32_t change_counter = 0;
};

// None when `bytes` do not start a database of the engine's.
std::optional<DatabaseHeader> ReadDatabaseHeader(const std::string& bytes);

struct JournalHeader {
  std::uint64_t records = 0;  // the segment's page records
  std::uint32_t sector_size = 0;
  std::uint32_t page_size = 0;
};

// The header of a journal segment that starts `bytes`, with `journal_size`
// the journal's whole size; none when it is no segment the engine plays back.
std::optional<JournalHeader> ReadJournalHeader(const std::string& bytes, std::uint64_t offset,
                                               std::uint64_t journal_size);

// Whether a journal of `size` bytes whose first byte is `first` is one the
// engine takes for hot: one that it would play back.
bool IsHotJournal(std::uint64_t size, unsigned char first);

// Whether `statement` writes a page whenever it succeeds: an insert of
// values, a create (without "if not exists") or an alter. One that succeeded
// and left the change counter where it was shows that the counter no longer
// moves with each write.
bool AlwaysWrites(const char* statement);

// How a database stands against the progress its cut run left.
enum class CutEvidence {
  kAsLeft,     // as the run left it: a put-back loses nothing of anyone's
  kChanged,    // another program wrote it since
  kCannotTell  // the engine's files hold no evidence either way
};

// `left_counter` is the counter after the statement before the one the run
// was about to run (none: no evidence); `counter_before` the counter the
// database holds once the engine played back its hot journal, if any.
CutEvidence JudgeCutDatabase(std::optional<std::uint32_t> left_counter, JournalMode mode,
                             bool hot_journal, std::uint32_t counter_before);

#endif  // DBUPGRADE_ENGINE_EVIDENCE_ENGINE_EVIDENCE_H_

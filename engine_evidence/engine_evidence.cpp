#include "engine_evidence/engine_evidence.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kDatabaseMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
constexpr unsigned char kJournalMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

bool IsPowerOfTwoBetween(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return value >= low && value <= high && (value & (value - 1)) == 0;
}

// The statement's words, lower case, from `at`, up to `count` of them.
std::string LeadingWords(const char* statement, int count) {
  std::string words;
  const char* c = statement;
  for (int word = 0; word < count; ++word) {
    while (*c != '\0' && std::isspace(static_cast<unsigned char>(*c))) {
      ++c;
    }
    if (*c == '\0') {
      break;
    }
    if (!words.empty()) {
      words += ' ';
    }
    while (*c != '\0' && !std::isspace(static_cast<unsigned char>(*c)) && *c != '(') {
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      ++c;
    }
    if (*c == '(') {
      break;
    }
  }
  return words;
}

bool ContainsWord(const char* statement, const char* word) {
  std::string lower;
  for (const char* c = statement; *c != '\0'; ++c) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return lower.find(word) != std::string::npos;
}

}  // namespace

std::optional<DatabaseHeader> ReadDatabaseHeader(const std::string& bytes) {
  if (bytes.size() < kDatabaseHeaderSize ||
      std::memcmp(bytes.data(), kDatabaseMagic, sizeof kDatabaseMagic) != 0) {
    return std::nullopt;
  }
  DatabaseHeader header;
  const unsigned char write_version = static_cast<unsigned char>(bytes[18]);
  const unsigned char read_version = static_cast<unsigned char>(bytes[19]);
  header.mode = write_version == 1 && read_version == 1   ? JournalMode::kRollback
                : write_version == 2 && read_version == 2 ? JournalMode::kWal
                                                          : JournalMode::kUnknown;
  header.change_counter = BigEndian32(bytes, 24);
  return header;
}

std::optional<JournalHeader> ReadJournalHeader(const std::string& bytes, std::uint64_t offset,
                                               std::uint64_t journal_size) {
  if (bytes.size() < kJournalHeaderSize ||
      std::memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0) {
    return std::nullopt;
  }
  JournalHeader header;
  const std::uint32_t records = BigEndian32(bytes, 8);
  header.sector_size = BigEndian32(bytes, 20);
  header.page_size = BigEndian32(bytes, 24);
  if (!IsPowerOfTwoBetween(header.sector_size, 32, 65536) ||
      !IsPowerOfTwoBetween(header.page_size, 512, 65536)) {
    return std::nullopt;
  }
  const std::uint64_t record_size = std::uint64_t{header.page_size} + 8;
  const std::uint64_t first = offset + header.sector_size;
  const std::uint64_t room = journal_size > first ? (journal_size - first) / record_size : 0;
  // All ones: the records run to the journal's end.
  header.records = records == 0xFFFFFFFFu ? room : std::min<std::uint64_t>(records, room);
  return header;
}

bool IsHotJournal(std::uint64_t size, unsigned char first) { return size > 0 && first != 0; }

bool AlwaysWrites(const char* statement) {
  const std::string words = LeadingWords(statement, 2);
  if (words.rfind("alter", 0) == 0) {
    return true;
  }
  if (words.rfind("create", 0) == 0) {
    return !ContainsWord(statement, " if not exists");
  }
  return words == "insert into" && ContainsWord(statement, " values") &&
         !ContainsWord(statement, " select ");
}

CutEvidence JudgeCutDatabase(std::optional<std::uint32_t> left_counter, JournalMode mode,
                             bool hot_journal, std::uint32_t counter_before) {
  if (!left_counter || mode != JournalMode::kRollback) {
    return CutEvidence::kCannotTell;
  }
  // The statement about to run either never wrote, or its transaction is in
  // the hot journal, or it committed before its progress was written.
  if (counter_before == *left_counter ||
      (!hot_journal && counter_before == static_cast<std::uint32_t>(*left_counter + 1))) {
    return CutEvidence::kAsLeft;
  }
  return CutEvidence::kChanged;
}

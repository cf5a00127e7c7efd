#include "engine_evidence/engine_files.h"

#include <optional>

#include "files/companions.h"
#include "messages/message_table.h"

namespace {

std::string JournalOf(const std::string& database) { return database + kJournalSuffix; }

// The counter in the journal's copy of the first page, or none when the
// journal holds no such copy.
std::optional<std::uint32_t> FindFirstPageCounter(const File& journal, std::uint64_t size,
                                                  SystemError* why) {
  std::uint64_t offset = 0;
  std::string bytes;
  while (offset + kJournalHeaderSize <= size) {
    if (!ReadBytesAt(journal, offset, kJournalHeaderSize, &bytes, why)) {
      return std::nullopt;
    }
    const std::optional<JournalHeader> header = ReadJournalHeader(bytes, offset, size);
    if (!header || header->records == 0) {
      return std::nullopt;
    }
    const std::uint64_t record_size = std::uint64_t{header->page_size} + 8;
    std::uint64_t record = offset + header->sector_size;
    for (std::uint64_t i = 0; i < header->records; ++i, record += record_size) {
      if (!ReadBytesAt(journal, record, 4 + kDatabaseHeaderSize, &bytes, why) ||
          bytes.size() < 4 + kDatabaseHeaderSize) {
        return std::nullopt;
      }
      if (bytes.compare(0, 4, std::string("\0\0\0\1", 4)) == 0) {
        const std::optional<DatabaseHeader> page = ReadDatabaseHeader(bytes.substr(4));
        if (!page) {
          return std::nullopt;
        }
        return page->change_counter;
      }
    }
    // The next segment starts at the sector after this one's last record.
    const std::uint64_t sector = header->sector_size;
    offset = (record + sector - 1) / sector * sector;
  }
  return std::nullopt;
}

}  // namespace

bool ReadHeaderOf(const File& file, DatabaseHeader* header, SystemError* why) {
  std::string bytes;
  if (!ReadBytesAt(file, 0, kDatabaseHeaderSize, &bytes, why)) {
    return false;
  }
  const std::optional<DatabaseHeader> read = ReadDatabaseHeader(bytes);
  if (!read) {
    *why = SystemErrorInWords("", 0, DeskText(Msg::kNotADatabase));
    return false;
  }
  *header = *read;
  return true;
}

bool HasHotJournal(const std::string& database, bool* hot, SystemError* why) {
  const std::string name = JournalOf(database);
  FileStatus status;
  if (!StatusOf(name, &status, why)) {
    return false;
  }
  *hot = false;
  if (!status.exists || status.size == 0) {
    return true;
  }
  const File journal = OpenToRead(name, why);
  std::string first;
  if (!journal || !ReadBytesAt(journal, 0, 1, &first, why)) {
    return false;
  }
  *hot = !first.empty() && IsHotJournal(status.size, static_cast<unsigned char>(first[0]));
  return true;
}

bool LookAtEngineFiles(const std::string& database, EngineLook* look, SystemError* why) {
  const File file = OpenToRead(database, why);
  if (!file || !ReadHeaderOf(file, &look->header, why) ||
      !HasHotJournal(database, &look->hot_journal, why)) {
    return false;
  }
  look->counter_before = look->header.change_counter;
  if (look->hot_journal) {
    const std::string name = JournalOf(database);
    const File journal = OpenToRead(name, why);
    FileStatus status;
    if (!journal || !StatusOfOpen(journal, &status, why)) {
      return false;
    }
    if (const std::optional<std::uint32_t> counter =
            FindFirstPageCounter(journal, status.size, why)) {
      look->counter_before = *counter;
    }
  }
  return true;
}

/*
 * Turns a Progress into a sealed text block and back. The writer puts its lines in a fixed order
 * under a CRC-32; the reader checks the seal, then the lines' count and order, then each value,
 * and gives none if one of them fails. A slot's number also decides its block, which PickProgress
 * checks when it looks for the newest.
 */
#include "progress/progress_format.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "digest/crc32.h"
#include "files/plain_name.h"

namespace {

constexpr char kFirstLine[] = "dbupgrade-progress 1";

bool ReadUnsigned(const std::string& text, std::uint64_t* number) {
  // The largest 64-bit number has 20 digits. A larger one of 20 digits makes strtoull set ERANGE,
  // which is why errno is cleared before the call.
  if (text.empty() || text.size() > 20) {
    return false;
  }
  for (const char c : text) {
    // strtoull would also take leading blanks and a sign, and would turn "-1" into a huge number.
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  errno = 0;
  *number = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// The value of the line `key <value>`, or none.
std::optional<std::string> ValueOf(const std::string& line, const char* key) {
  const std::string prefix = std::string(key) + " ";
  if (line.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  return line.substr(prefix.size());
}

}  // namespace

std::string FormatProgressSlot(const Progress& progress) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "sequence " + std::to_string(progress.sequence) + "\n";
  text += "database " + progress.database + "\n";
  text += "next " + std::to_string(progress.next_statement) + "\n";
  text += "step " + std::to_string(progress.step) + "\n";
  text += "counter " + (progress.counter ? std::to_string(*progress.counter) : "none") + "\n";
  text += "size " + std::to_string(progress.size) + "\n";
  // The sum covers the lines above with their line feeds, but not the tilde.
  text += "~" + Hex32(Crc32(text)) + "\n";
  // Fills the whole block, so that nothing of the slot written there before stays behind.
  text.resize(kProgressSlotSize, '\0');
  return text;
}

std::optional<Progress> ParseProgressSlot(const std::string& block) {
  const std::size_t seal = block.find('~');
  // The seal takes 10 bytes: the tilde, 8 hex digits and a line feed at `seal + 9`. The size is
  // tested before those bytes are read.
  if (seal == std::string::npos || seal + 10 > block.size() || block[seal + 9] != '\n' ||
      block.compare(seal + 1, 8, Hex32(Crc32(block.substr(0, seal)))) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < seal;) {
    // A line feed is sure to be found, as the check above saw one after the seal.
    const std::size_t end = block.find('\n', from);
    lines.push_back(block.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() != 7 || lines[0] != kFirstLine) {
    return std::nullopt;
  }
  Progress progress;
  std::uint64_t step = 0;
  std::uint64_t counter = 0;
  const std::optional<std::string> sequence = ValueOf(lines[1], "sequence");
  const std::optional<std::string> database = ValueOf(lines[2], "database");
  const std::optional<std::string> next = ValueOf(lines[3], "next");
  const std::optional<std::string> step_text = ValueOf(lines[4], "step");
  const std::optional<std::string> counter_text = ValueOf(lines[5], "counter");
  const std::optional<std::string> size = ValueOf(lines[6], "size");
  // The step is read as 64 bits and held to the int32 range before the cast below. Statements
  // count from 1, so 0 is refused.
  if (!sequence || !ReadUnsigned(*sequence, &progress.sequence) || !database ||
      !IsPlainName(*database) || !next || !ReadUnsigned(*next, &progress.next_statement) ||
      progress.next_statement == 0 || !step_text || !ReadUnsigned(*step_text, &step) ||
      step > 0x7FFFFFFF || !counter_text || !size || !ReadUnsigned(*size, &progress.size)) {
    return std::nullopt;
  }
  // "none" leaves the counter empty, which differs from a counter of 0.
  if (*counter_text != "none") {
    if (!ReadUnsigned(*counter_text, &counter) || counter > 0xFFFFFFFFu) {
      return std::nullopt;
    }
    progress.counter = static_cast<std::uint32_t>(counter);
  }
  progress.database = *database;
  progress.step = static_cast<std::int32_t>(step);
  return progress;
}

std::size_t ProgressSlotOffset(std::uint64_t sequence) {
  // Write 3 goes to offset 4096 and leaves write 2 whole at offset 0.
  return (sequence % 2) * kProgressSlotSize;
}

std::optional<Progress> PickProgress(const std::string& file) {
  std::optional<Progress> newest;
  // A block cut short at the end is not parsed: of 6000 bytes, only the first 4096 count.
  for (std::size_t offset = 0; offset + kProgressSlotSize <= file.size();
       offset += kProgressSlotSize) {
    const std::optional<Progress> slot = ParseProgressSlot(file.substr(offset, kProgressSlotSize));
    // A slot outside its own block, such as number 2 at offset 4096, is passed over.
    if (slot && ProgressSlotOffset(slot->sequence) == offset &&
        (!newest || slot->sequence > newest->sequence)) {
      newest = slot;
    }
    if (offset + kProgressSlotSize >= kProgressFileSize) {
      break;
    }
  }
  return newest;
}

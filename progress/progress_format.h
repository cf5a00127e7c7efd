// How far the upgrade of a database went, kept in `progress` beside the
// copies in the run's copy folder, as pure functions on its bytes. The file
// is made at its full size before the first write and holds two slots, each
// in its own block, written in place by turns, so that a write cut by a kill
// or a power failure leaves the other whole:
//   dbupgrade-progress 1
//   sequence <n>            rises by one with each write
//   database <name>
//   next <statement>        the statement about to run, counted from 1
//   step <step>             the step of the statement before it, 0 for none
//   counter <n>|none        the database's change counter after that statement
//   size <bytes>            and its size
//   ~<crc32 of the lines above>
// then zero bytes to the block's end. The reader takes the whole slot with
// the higher sequence.
#ifndef DBUPGRADE_PROGRESS_PROGRESS_FORMAT_H_
#define DBUPGRADE_PROGRESS_PROGRESS_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr char kProgressName[] = "progress";
constexpr std::size_t kProgressSlotSize = 4096;
constexpr std::size_t kProgressFileSize = 2 * kProgressSlotSize;

struct Progress {
  std::uint64_t sequence = 0;
  std::string database;
  std::uint64_t next_statement = 1;
  std::int32_t step = 0;
  // None once the counter stopped being evidence of the run's own writes.
  std::optional<std::uint32_t> counter;
  std::uint64_t size = 0;
};

// The slot's block, kProgressSlotSize bytes.
std::string FormatProgressSlot(const Progress& progress);

// None when `block` holds no whole slot.
std::optional<Progress> ParseProgressSlot(const std::string& block);

// The offset of the block that the write of `sequence` goes to: never the
// block that holds the slot before it.
std::size_t ProgressSlotOffset(std::uint64_t sequence);

// The newest whole slot of the file's bytes, or none.
std::optional<Progress> PickProgress(const std::string& file);

#endif  // DBUPGRADE_PROGRESS_PROGRESS_FORMAT_H_

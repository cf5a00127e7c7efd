// The record on its file, in a folder of its own: the trim in place, and a
// last line left open.
#include "client_folder/run_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client_folder/record_file.h"
#include "client_folder/record_scan.h"
#include "client_folder/record_trim.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

namespace fs = std::filesystem;

void WriteRecord(const std::string& bytes) { WriteFile(kRecordName, bytes); }

std::string RecordBytes() { return FileBytes(kRecordName); }

// Runs of `size` bytes each, numbered from `first`, each with its closing line.
std::string Runs(int first, int count, std::size_t size) {
  std::string runs;
  for (int n = first; n < first + count; ++n) {
    const std::string header = "=== dbupgrade 1.0 64-bit, process " + std::to_string(n) +
                               ", started 2026-03-04 05:06:07, command line: dbupgrade\n";
    const std::string closing = "=== process " + std::to_string(n) + " ended with exit status 0\n";
    runs += header + std::string(size - header.size() - closing.size() - 1, 'x') + "\n" + closing;
  }
  return runs;
}

struct TrimCase {
  const char* name;
  std::string record;
  std::string kept;
};

class TrimOfRecord : public InFreshFolder, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimOfRecord, KeepsTheRunsThatBeginInTheLastPartInPlace) {
  WriteRecord(GetParam().record);
  SystemError why;
  const SystemHandle record = OpenRecordFile(true, &why);
  ASSERT_NE(record, kNoHandle) << Describe(why);
  TrimRecord(record, ScanRecordFile(record));
  CloseRecordFile(record);
  EXPECT_EQ(RecordBytes(), GetParam().kept);
}

// Runs of 100,000 bytes: eleven of them pass the limit, and the last five
// begin in the part kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimOfRecord,
    ::testing::Values(TrimCase{"at_the_limit", Runs(1, 10, 100000) + std::string(48576, 'x'),
                               Runs(1, 10, 100000) + std::string(48576, 'x')},
                      TrimCase{"past_the_limit", Runs(1, 11, 100000), Runs(7, 5, 100000)},
                      TrimCase{"one_run_past_the_limit", Runs(1, 1, 1100000), ""}),
    [](const ::testing::TestParamInfo<TrimCase>& test) { return std::string(test.param.name); });

TEST_F(InFreshFolder, ARecordEndsMidLineWhenItsLastByteIsNoLineFeed) {
  struct {
    const char* bytes;
    bool mid_line;
  } const cases[] = {{"", false}, {"x\n", false}, {"x", true}, {"x\r\n", false}, {"\n\nx", true}};
  for (const auto& c : cases) {
    WriteRecord(c.bytes);
    SystemError why;
    const SystemHandle record = OpenRecordFile(false, &why);
    ASSERT_NE(record, kNoHandle) << Describe(why);
    EXPECT_EQ(EndsMidLine(record), c.mid_line) << '"' << c.bytes << '"';
    CloseRecordFile(record);
  }
}

}  // namespace

// The pairing digest of a build, on program images laid out here byte by
// byte: what signing and pairing change leaves it alone, any other change
// to the mapped bytes does not; and the command line handed over.
#include "handover/build_pairing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kNewHeaderAt = 0x80;
constexpr std::size_t kFileHeaderAt = kNewHeaderAt + 4;
constexpr std::size_t kOptionalHeaderAt = kFileHeaderAt + 20;
constexpr std::size_t kCodeAt = 0x400;
constexpr std::size_t kPairingAt = 0x600;
constexpr std::size_t kEnd = 0x800;

std::size_t OptionalHeaderSize(int bits) { return bits == 64 ? 240 : 224; }
std::size_t ChecksumAt() { return kOptionalHeaderAt + 64; }
std::size_t CertificatesEntryAt(int bits) { return kOptionalHeaderAt + (bits == 64 ? 144 : 128); }

void Put(std::vector<unsigned char>* bytes, std::size_t at, std::uint32_t value, int length) {
  for (int i = 0; i < length; ++i) {
    (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  }
}

void PutSection(std::vector<unsigned char>* bytes, std::size_t header, const std::string& name,
                std::uint32_t address, std::size_t at) {
  std::copy(name.begin(), name.end(), bytes->begin() + static_cast<std::ptrdiff_t>(header));
  Put(bytes, header + 8, 0x200, 4);
  Put(bytes, header + 12, address, 4);
  Put(bytes, header + 16, 0x200, 4);
  Put(bytes, header + 20, static_cast<std::uint32_t>(at), 4);
}

// A program's headers, a code section and a section named `pairing`, as a
// linker lays them out, every byte of the sections set.
std::vector<unsigned char> Program(int bits, const std::string& pairing = ".dbpair") {
  std::vector<unsigned char> bytes(kEnd);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put(&bytes, 0x3c, kNewHeaderAt, 4);
  bytes[kNewHeaderAt] = 'P';
  bytes[kNewHeaderAt + 1] = 'E';
  Put(&bytes, kFileHeaderAt, bits == 64 ? 0x8664 : 0x14c, 2);
  Put(&bytes, kFileHeaderAt + 2, 2, 2);
  Put(&bytes, kFileHeaderAt + 16, static_cast<std::uint32_t>(OptionalHeaderSize(bits)), 2);
  Put(&bytes, kOptionalHeaderAt, bits == 64 ? 0x20b : 0x10b, 2);
  Put(&bytes, kOptionalHeaderAt + 60, kCodeAt, 4);  // SizeOfHeaders
  Put(&bytes, kOptionalHeaderAt + (bits == 64 ? 108 : 92), 16, 4);
  const std::size_t sections = kOptionalHeaderAt + OptionalHeaderSize(bits);
  PutSection(&bytes, sections, ".text", 0x1000, kCodeAt);
  PutSection(&bytes, sections + 40, pairing, 0x2000, kPairingAt);
  for (std::size_t i = kCodeAt; i < kEnd; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  return bytes;
}

std::optional<ProgramPairing> Read(const std::vector<unsigned char>& bytes) {
  const std::vector<unsigned char> copy(bytes);
  return ReadProgramPairing(copy.data(), copy.size());
}

struct Change {
  const char* name;
  std::function<void(std::vector<unsigned char>*, int bits)> make;
  bool same_digest;
};

class ByChange : public testing::TestWithParam<std::tuple<int, Change>> {};

TEST_P(ByChange, KeepsTheDigestOnlyForWhatSigningAndPairingChange) {
  const int bits = std::get<0>(GetParam());
  const Change& change = std::get<1>(GetParam());
  const std::optional<ProgramPairing> before = Read(Program(bits));
  ASSERT_TRUE(before);
  EXPECT_EQ(before->bits, bits);
  std::vector<unsigned char> changed = Program(bits);
  change.make(&changed, bits);
  const std::optional<ProgramPairing> after = Read(changed);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->digest == before->digest, change.same_digest);
}

const Change kChanges[] = {
    {"checksum", [](auto* b, int) { Put(b, ChecksumAt(), 0x12345678, 4); }, true},
    {"certificates_entry",
     [](auto* b, int bits) {
       Put(b, CertificatesEntryAt(bits), kEnd, 4);
       Put(b, CertificatesEntryAt(bits) + 4, 0x300, 4);
     },
     true},
    {"slot", [](auto* b, int) { std::fill_n(b->begin() + kPairingAt, 32, 0xab); }, true},
    {"signature_appended", [](auto* b, int) { b->resize(kEnd + 0x308, 0x5a); }, true},
    {"byte_of_code", [](auto* b, int) { (*b)[kCodeAt + 0x123] ^= 1; }, false},
    {"time_stamp_in_the_file_header", [](auto* b, int) { Put(b, kFileHeaderAt + 4, 7, 4); }, false},
    {"image_size_just_before_the_headers_size_and_checksum",
     [](auto* b, int) { (*b)[ChecksumAt() - 5] ^= 1; }, false},
    {"byte_just_after_the_checksum", [](auto* b, int) { (*b)[ChecksumAt() + 4] ^= 1; }, false},
    {"byte_just_after_the_slot", [](auto* b, int) { (*b)[kPairingAt + 32] ^= 1; }, false},
    {"last_mapped_byte", [](auto* b, int) { (*b)[kEnd - 1] ^= 1; }, false},
};

INSTANTIATE_TEST_SUITE_P(BuildPairing, ByChange,
                         testing::Combine(testing::Values(32, 64), testing::ValuesIn(kChanges)),
                         [](const testing::TestParamInfo<ByChange::ParamType>& test) {
                           return std::to_string(std::get<0>(test.param)) + "_bit_" +
                                  std::get<1>(test.param).name;
                         });

// The digest is SHA-256 of the mapped bytes with the three spans as zeros,
// which packaging/pair_builds.py computes too.
TEST(BuildPairing, IsTheDigestOfTheMappedBytesWithTheChangingSpansZeroed) {
  for (const int bits : {32, 64}) {
    std::vector<unsigned char> program = Program(bits);
    program.resize(kEnd + 100, 0x5a);
    std::vector<unsigned char> zeroed(program.begin(), program.begin() + kEnd);
    std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(ChecksumAt()), 4, 0);
    std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(CertificatesEntryAt(bits)), 8, 0);
    std::fill_n(zeroed.begin() + kPairingAt, 32, 0);
    Sha256 sha256;
    sha256.Add(zeroed.data(), zeroed.size());
    Sha256Digest expected{};
    ASSERT_TRUE(sha256.Finish(&expected));
    const std::optional<ProgramPairing> pairing = Read(program);
    ASSERT_TRUE(pairing);
    EXPECT_EQ(HexDigest(pairing->digest), HexDigest(expected)) << bits << "-bit";
  }
}

TEST(BuildPairing, TellsNoDigestOfWhatIsNoPairedProgram) {
  const std::vector<unsigned char> whole = Program(64);
  EXPECT_FALSE(Read(Program(64, ".data"))) << "no pairing section";
  EXPECT_FALSE(Read(std::vector<unsigned char>(whole.begin(), whole.end() - 1))) << "cut short";
  EXPECT_FALSE(Read(std::vector<unsigned char>(1000, 'M'))) << "no program";
  std::vector<unsigned char> inside_the_headers = whole;
  // The pairing section's data laid over the checksum.
  Put(&inside_the_headers, kOptionalHeaderAt + OptionalHeaderSize(64) + 40 + 20,
      static_cast<std::uint32_t>(ChecksumAt() - 2), 4);
  EXPECT_FALSE(Read(inside_the_headers)) << "a slot over the checksum";
}

TEST(BuildPairing, IsPairedOnlyWithADigestInTheSlot) {
  Sha256Digest slot{};
  EXPECT_FALSE(IsPaired(slot));
  slot[31] = 1;
  EXPECT_TRUE(IsPaired(slot));
}

TEST(BuildPairing, NamesTheOtherBuildAsThePackageHoldsIt) {
  EXPECT_STREQ(OtherBuildName(32), "dbupgrade64.exe");
  EXPECT_STREQ(OtherBuildName(64), "dbupgrade.exe");
}

struct Line {
  const wchar_t* command_line;
  const wchar_t* arguments;
};

class ArgumentsOf : public testing::TestWithParam<Line> {};

TEST_P(ArgumentsOf, KeepsEveryByteAfterTheProgramsName) {
  EXPECT_EQ(ArgumentsAfterProgramName(GetParam().command_line), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    BuildPairing, ArgumentsOf,
    testing::Values(Line{L"dbupgrade", L""}, Line{L"dbupgrade --status", L" --status"},
                    Line{L"dbupgrade.exe\t 31  x", L"\t 31  x"},
                    Line{L"\"C:\\a b\\dbupgrade.exe\" \"a b\" 31", L" \"a b\" 31"},
                    Line{L"\"C:\\a b\\dbupgrade.exe\"", L""},
                    Line{L"\"C:\\a b\\dbupgrade.exe\"--status", L"--status"},
                    Line{L"\"unterminated name --status", L""}, Line{L"", L""}));

}  // namespace

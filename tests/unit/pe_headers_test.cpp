// The PE reader on images built here byte by byte: whole, damaged in each
// header it reads, and cut at every length.
#include "dblib/pe_headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Where a linker puts what the reader looks at, in the images below.
constexpr std::size_t kNewHeaderAt = 0x80;
// The four bytes of the signature, "PE" and two zeros, come before the file header, which
// therefore begins at 0x84.
constexpr std::size_t kFileHeaderAt = kNewHeaderAt + 4;
// The file header takes 20 bytes, so the optional header begins at 0x98 (152) for both bitnesses;
// only the offsets inside it differ.
constexpr std::size_t kOptionalHeaderAt = kFileHeaderAt + 20;
// Far enough in that the headers never reach it: the single 40-byte section header ends at 152 +
// 240 + 40 = 432 in a 64-bit image, below 1024.
constexpr std::size_t kSectionDataAt = 0x400;
// Differs from the file offset on purpose, so that a reader taking an address for an offset fails.
// Address 0x2050 lies at 0x400 + (0x2050 - 0x2000) = 0x450 in the file.
constexpr std::uint32_t kSectionAddress = 0x2000;
constexpr std::size_t kDescriptorSize = 20;

// Sixteen data directories of 8 bytes end the optional header: 112 + 128 = 240 for 64 bits, 96 +
// 128 = 224 for 32.
std::size_t OptionalHeaderSize(int bits) { return bits == 64 ? 240 : 224; }
std::size_t DirectoryCountAt(int bits) { return kOptionalHeaderAt + (bits == 64 ? 108 : 92); }
// The import table is the second directory, 8 bytes after the first one, which follows the 4-byte
// count directly.
std::size_t ImportDirectoryAt(int bits) { return kOptionalHeaderAt + (bits == 64 ? 120 : 104); }
std::size_t SectionHeaderAt(int bits) { return kOptionalHeaderAt + OptionalHeaderSize(bits); }
// The Name field of the import descriptor `i`.
std::size_t DescriptorNameAt(std::size_t i) { return kSectionDataAt + i * kDescriptorSize + 12; }

// Writes the low byte first, as PE fields are stored: 0x8664 in two bytes becomes 64 86. The bytes
// must already exist, since nothing here grows the vector, and a length over 4 would shift a
// 32-bit value too far.
void Put(std::vector<unsigned char>* bytes, std::size_t at, std::uint32_t value, int length) {
  for (int i = 0; i < length; ++i) {
    (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  }
}

void Put16(std::vector<unsigned char>* bytes, std::size_t at, std::uint32_t value) {
  Put(bytes, at, value, 2);
}

void Put32(std::vector<unsigned char>* bytes, std::size_t at, std::uint32_t value) {
  Put(bytes, at, value, 4);
}

std::uint32_t Get32(const std::vector<unsigned char>& bytes, std::size_t at) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
  // fit after a shift by 24.
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// A DLL's headers and one section that holds its import table (the
// descriptors, then the names), as a linker lays them out.
std::vector<unsigned char> Image(int bits, const std::vector<std::string>& imports) {
  // One descriptor more than there are imports: the last stays all zeros and ends the table. With
  // three imports the names begin at 4 * 20 = 80 bytes into the section.
  const std::size_t names_at = (imports.size() + 1) * kDescriptorSize;
  std::size_t section_size = names_at;
  for (const std::string& name : imports) {
    section_size += name.size() + 1;
  }
  // The vector starts out zeroed, which supplies the end of each name, the closing descriptor and
  // every header field not set below.
  std::vector<unsigned char> bytes(kSectionDataAt + section_size);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(&bytes, 0x3c, kNewHeaderAt);
  bytes[kNewHeaderAt] = 'P';
  bytes[kNewHeaderAt + 1] = 'E';
  Put16(&bytes, kFileHeaderAt, bits == 64 ? 0x8664 : 0x14c);
  Put16(&bytes, kFileHeaderAt + 2, 1);
  Put16(&bytes, kFileHeaderAt + 16, static_cast<std::uint32_t>(OptionalHeaderSize(bits)));
  Put16(&bytes, kOptionalHeaderAt, bits == 64 ? 0x20b : 0x10b);
  // Tests that lower this count leave the directories' bytes in place, so that the count alone
  // must keep the reader from them.
  Put32(&bytes, DirectoryCountAt(bits), 16);
  Put32(&bytes, ImportDirectoryAt(bits), kSectionAddress);
  Put32(&bytes, ImportDirectoryAt(bits) + 4, static_cast<std::uint32_t>(names_at));
  const std::size_t section = SectionHeaderAt(bits);
  std::copy_n(".idata", 6, bytes.begin() + static_cast<std::ptrdiff_t>(section));
  // The size in memory and, at +16, the size in the file start out equal; one of the damaged
  // images shrinks only the second.
  Put32(&bytes, section + 8, static_cast<std::uint32_t>(section_size));
  Put32(&bytes, section + 12, kSectionAddress);
  Put32(&bytes, section + 16, static_cast<std::uint32_t>(section_size));
  Put32(&bytes, section + 20, kSectionDataAt);
  std::size_t name = names_at;
  for (std::size_t i = 0; i < imports.size(); ++i) {
    // Descriptors hold addresses, not file offsets. For kThree the names lie 80, 90 and 101 bytes
    // into the section, giving 0x2050, 0x205a and 0x2065.
    Put32(&bytes, DescriptorNameAt(i), kSectionAddress + static_cast<std::uint32_t>(name));
    std::copy(imports[i].begin(), imports[i].end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(kSectionDataAt + name));
    // The extra byte leaves a zero after the name. After the last name that zero is the image's
    // final byte, on which the tests of cut files rely.
    name += imports[i].size() + 1;
  }
  return bytes;
}

// Reads a copy of exactly the given bytes, so that a read past them is a
// read past a heap block, which the sanitizer build reports.
PeHeaders Read(const std::vector<unsigned char>& bytes) {
  const std::vector<unsigned char> copy(bytes);
  // For an empty image data() may be null, so the reader must look at the size before it touches a
  // byte.
  return ReadPeHeaders(copy.data(), copy.size());
}

// Upper and lower case are mixed because names must come back exactly as stored, in the order of
// their descriptors.
const std::vector<std::string> kImports = {"KERNEL32.dll",
                                           "api-ms-win-crt-runtime-l1-1-0.dll",
                                           "EXT-MS-WIN-NTUSER-WINDOW-L1-1-0.dll",
                                           "MSVCP140.dll",
                                           "vcruntime140_1.dll",
                                           "halvodb_companion.dll"};

class ByBitness : public testing::TestWithParam<int> {};

TEST_P(ByBitness, ReadsTheBitnessAndEveryImportAsNamed) {
  const PeHeaders headers = Read(Image(GetParam(), kImports));
  EXPECT_EQ(headers.bits, GetParam());
  EXPECT_EQ(headers.imports, kImports);
}

TEST_P(ByBitness, ReadsALibraryWithoutImports) {
  std::vector<unsigned char> bytes = Image(GetParam(), {});
  // Without this the directory would still point to a table holding just the closing descriptor. A
  // zero address means that there is no table.
  Put32(&bytes, ImportDirectoryAt(GetParam()), 0);
  const PeHeaders headers = Read(bytes);
  EXPECT_EQ(headers.bits, GetParam());
  EXPECT_TRUE(headers.imports.empty());
}

// The fields that signing changes, and the end of what the loader maps: a
// file cut short of a section's data tells no end.
TEST_P(ByBitness, TellsTheFieldsThatSigningChangesAndTheEndOfTheMappedBytes) {
  const std::vector<unsigned char> whole = Image(GetParam(), kImports);
  const PeHeaders headers = Read(whole);
  EXPECT_EQ(headers.checksum_at, kOptionalHeaderAt + 64);
  // The certificates' entry is the fifth directory: 112 + 4 * 8 = 144 for 64 bits, 96 + 4 * 8 =
  // 128 for 32.
  EXPECT_EQ(headers.certificates_entry_at, kOptionalHeaderAt + (GetParam() == 64 ? 144 : 128));
  EXPECT_EQ(headers.mapped_end, whole.size());
  ASSERT_EQ(headers.sections.size(), 1U);
  EXPECT_EQ(headers.sections[0].name, ".idata");
  EXPECT_EQ(headers.sections[0].file_offset, kSectionDataAt);
  EXPECT_EQ(headers.sections[0].file_size, whole.size() - kSectionDataAt);
  std::vector<unsigned char> longer = whole;
  longer.resize(whole.size() + 100);
  EXPECT_EQ(Read(longer).mapped_end, whole.size())
      << "bytes past the sections, such as a signature";
  // One missing byte makes the section's data run past the file. The checksum's place is then
  // withheld too, although the field itself is still there.
  const PeHeaders cut = Read(std::vector<unsigned char>(whole.begin(), whole.end() - 1));
  EXPECT_EQ(cut.mapped_end, 0U);
  EXPECT_EQ(cut.checksum_at, 0U);
  std::vector<unsigned char> few = whole;
  // Four directories have the indexes 0 to 3, and the certificates' entry has index 4.
  Put32(&few, DirectoryCountAt(GetParam()), 4);
  EXPECT_EQ(Read(few).certificates_entry_at, 0U) << "no certificates' entry among 4 directories";
}

// Every length from nothing to the whole file: the bitness is known or not,
// and the imports read are the first ones of the whole file's, never more.
TEST_P(ByBitness, AFileCutAtAnyLengthGivesTheFirstImportsOrNone) {
  const std::vector<unsigned char> whole = Image(GetParam(), kImports);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const PeHeaders headers = Read(std::vector<unsigned char>(
        whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_TRUE(headers.bits == 0 || headers.bits == GetParam()) << length << " bytes";
    // Fewer than all, since even the longest cut has lost the zero that ends the last name. This
    // must stop the test on failure: std::equal below would otherwise read past the end of
    // kImports.
    ASSERT_LT(headers.imports.size(), kImports.size()) << length << " bytes";
    EXPECT_TRUE(std::equal(headers.imports.begin(), headers.imports.end(), kImports.begin()))
        << length << " bytes";
  }
  // Cut in the last name, the file still shows all the names before it.
  const PeHeaders cut = Read(std::vector<unsigned char>(whole.begin(), whole.end() - 3));
  EXPECT_EQ(cut.bits, GetParam());
  // The last name has lost its zero and its final "ll"; a name without its end is dropped, not
  // given in part.
  EXPECT_EQ(cut.imports, std::vector<std::string>(kImports.begin(), kImports.end() - 1));
}

// The suffix becomes part of the test's name, such as "32_bit", where googletest takes only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PeHeaders, ByBitness, testing::Values(32, 64),
                         [](const testing::TestParamInfo<int>& test) {
                           return std::to_string(test.param) + "_bit";
                         });

struct Damage {
  const char* name;
  // Changes the finished image in place, before it is read. The offsets used in the cases are
  // those of a 64-bit image of kThree.
  std::function<void(std::vector<unsigned char>*)> spoil;
  int bits;  // what is read of a 64-bit image so spoilt
  std::vector<std::string> imports;
};

const std::vector<std::string> kThree = {"first.dll", "second.dll", "third.dll"};

class Damaged : public testing::TestWithParam<Damage> {};

TEST_P(Damaged, ReadsWhatTheSpoiltHeadersStillTell) {
  std::vector<unsigned char> bytes = Image(64, kThree);
  GetParam().spoil(&bytes);
  const PeHeaders headers = Read(bytes);
  EXPECT_EQ(headers.bits, GetParam().bits);
  EXPECT_EQ(headers.imports, GetParam().imports);
}

// The first five cases leave the bitness unknown, so nothing else is read; the others keep 64 and
// lose imports only from the damage on. 0xfffffff0 is a place where a 32-bit sum would wrap:
// adding 24 gives 8, back inside the file. An optional header of 100 bytes ends before the import
// directory at 120, and a count of 1 leaves out index 1. 5000 section headers of 40 bytes need
// 200000 bytes, in an image of 1135.
INSTANTIATE_TEST_SUITE_P(
    PeHeaders, Damaged,
    testing::Values(
        Damage{"no_dos_signature", [](auto* b) { (*b)[0] = 'X'; }, 0, {}},
        Damage{"no_pe_signature", [](auto* b) { (*b)[kNewHeaderAt + 1] = 'X'; }, 0, {}},
        Damage{"new_header_far_past_the_end", [](auto* b) { Put32(b, 0x3c, 0xfffffff0); }, 0, {}},
        Damage{"new_header_in_the_last_bytes",
               [](auto* b) { Put32(b, 0x3c, static_cast<std::uint32_t>(b->size() - 2)); },
               0,
               {}},
        Damage{
            "machine_of_neither_bitness", [](auto* b) { Put16(b, kFileHeaderAt, 0xaa64); }, 0, {}},
        Damage{"optional_header_too_short_for_the_imports",
               [](auto* b) { Put16(b, kFileHeaderAt + 16, 100); },
               64,
               {}},
        Damage{
            "one_data_directory_only", [](auto* b) { Put32(b, DirectoryCountAt(64), 1); }, 64, {}},
        Damage{"import_table_in_no_section",
               [](auto* b) { Put32(b, ImportDirectoryAt(64), 0x9000); },
               64,
               {}},
        Damage{"section_table_past_the_end",
               [](auto* b) { Put16(b, kFileHeaderAt + 2, 5000); },
               64,
               {}},
        Damage{"second_name_in_no_section",
               [](auto* b) { Put32(b, DescriptorNameAt(1), 0x9000); },
               64,
               {"first.dll"}},
        Damage{"second_name_empty",
               [](auto* b) {
                 (*b)[kSectionDataAt + Get32(*b, DescriptorNameAt(1)) - kSectionAddress] = '\0';
               },
               64,
               {"first.dll"}},
        Damage{"names_past_the_sections_bytes_in_the_file",
               [](auto* b) {
                 // The section keeps its size in memory; its file bytes end before the third name.
                 const std::size_t section = SectionHeaderAt(64);
                 // This gives 101 bytes: 80 of descriptors, 10 for the first name and 11 for the
                 // second, each with its zero. The third name's address is still within the
                 // section's 111 bytes in memory, but has no bytes in the file.
                 Put32(b, section + 16, Get32(*b, DescriptorNameAt(2)) - kSectionAddress);
               },
               64,
               {"first.dll", "second.dll"}}),
    [](const testing::TestParamInfo<Damage>& test) { return std::string(test.param.name); });

TEST(PeHeaders, ANameOfMoreThan255BytesEndsTheImports) {
  const PeHeaders headers =
      Read(Image(32, {"first.dll", std::string(256, 'x') + ".dll", "third.dll"}));
  // The long name has 260 bytes. Reading stops there instead of skipping it, so third.dll is
  // missing as well.
  EXPECT_EQ(headers.imports, std::vector<std::string>{"first.dll"});
  const PeHeaders longest = Read(Image(32, {std::string(251, 'x') + ".dll"}));
  // 251 + 4 makes exactly 255 bytes, the longest name still taken.
  EXPECT_EQ(longest.imports, std::vector<std::string>{std::string(251, 'x') + ".dll"});
}

TEST(PeHeaders, ReadsAtMost1024Imports) {
  const PeHeaders headers = Read(Image(64, std::vector<std::string>(1500, "a.dll")));
  // Equal names count each time and are not merged; the list is cut at the limit and the imports
  // before it are kept.
  EXPECT_EQ(headers.imports.size(), 1024u);
}

}  // namespace

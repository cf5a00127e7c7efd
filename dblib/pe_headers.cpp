/*
 * Works out from a plain byte buffer whether a PE file is 32-bit or 64-bit, its section table, the
 * offsets that signing touches and the DLL names it imports. ReadPeHeaders walks the DOS header,
 * file header, optional header and section table in that order, with Bytes checking that what is
 * read lies in the buffer. FileOffset uses the collected sections to turn loaded addresses into
 * file positions, which the import table needs. When the walk has to stop, the caller gets the
 * fields filled up to then.
 */
#include "dblib/pe_headers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Offsets and sizes of the PE format's headers.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kNewHeaderOffsetAt = 0x3c;  // e_lfanew
constexpr std::size_t kFileHeaderSize = 20;       // after the 4-byte signature
constexpr std::size_t kMachineAt = 0;             // in the file header
constexpr std::size_t kSectionCountAt = 2;
constexpr std::size_t kOptionalHeaderSizeAt = 16;
constexpr std::size_t kImportDirectoryAt32 = 104;  // in the optional header
constexpr std::size_t kImportDirectoryAt64 = 120;
constexpr std::size_t kDirectoryCountAt32 = 92;
constexpr std::size_t kDirectoryCountAt64 = 108;
constexpr std::size_t kHeadersSizeAt = 60;  // SizeOfHeaders, alike in both
constexpr std::size_t kChecksumAt = 64;
constexpr std::size_t kCertificatesEntryAt32 = 128;  // the fifth data directory
constexpr std::size_t kCertificatesEntryAt64 = 144;
constexpr std::size_t kCertificatesEntry = 4;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportNameAt = 12;  // in an import descriptor
constexpr std::uint16_t kMachineI386 = 0x14c;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::size_t kMostImports = 1024;
constexpr std::size_t kLongestName = 255;

// Little-endian fields of a buffer, each read only when it lies within it.
class Bytes {
 public:
  // Keeps the pointer and copies nothing, so the buffer must outlive this object.
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    // Subtracting avoids offset + length, which could wrap; the first test keeps size_ - length
    // from wrapping. With 100 bytes and length 4, offset 96 passes and 97 fails.
    return length <= size_ && offset <= size_ - length;
  }

  std::optional<std::uint32_t> Field(std::uint64_t offset, std::size_t length) const {
    if (!Holds(offset, length)) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    // Goes from the last byte, the most significant, to the first, whatever the host's byte order:
    // 4c 01 gives 0x01, then 0x014c.
    for (std::size_t i = length; i-- > 0;) {
      value = value << 8 | data_[offset + i];
    }
    return value;
  }

  std::optional<std::uint32_t> U16(std::uint64_t offset) const { return Field(offset, 2); }
  std::optional<std::uint32_t> U32(std::uint64_t offset) const { return Field(offset, 4); }

  // A name of 1 to kLongestName bytes ending in a NUL.
  std::optional<std::string> Name(std::uint64_t offset) const {
    if (offset >= size_) {
      return std::nullopt;
    }
    // One byte more than the longest name leaves room for its NUL: 255 characters pass, 256 do
    // not.
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, kLongestName + 1));
    const unsigned char* start = data_ + offset;
    const void* end = std::memchr(start, '\0', room);
    if (end == nullptr || end == start) {
      return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(start),
                       static_cast<std::size_t>(static_cast<const unsigned char*>(end) - start));
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

struct Section {
  std::uint32_t address = 0;  // in the loaded image
  std::uint32_t memory_size = 0;
  std::uint32_t file_size = 0;
  std::uint32_t file_offset = 0;
};

// The file offset of an address in the loaded image; none for one that no
// section holds or that lies past the section's bytes in the file.
std::optional<std::uint64_t> FileOffset(const std::vector<Section>& sections,
                                        std::uint32_t address) {
  for (const Section& section : sections) {
    // Either size can be the larger: memory past the file's bytes is zero-filled, and file data is
    // padded to the file's alignment.
    const std::uint32_t size = std::max(section.memory_size, section.file_size);
    // The first comparison keeps the subtraction from wrapping, and comparing the difference
    // avoids address + size, which could overflow.
    if (address >= section.address && address - section.address < size) {
      const std::uint32_t within = address - section.address;
      // For a section at 0x1000 with 0x200 bytes at file offset 0x400, address 0x1010 gives 0x410,
      // while 0x1300 exists only in memory and gives none.
      if (within >= section.file_size) {
        return std::nullopt;
      }
      return std::uint64_t{section.file_offset} + within;
    }
  }
  return std::nullopt;
}

// The layout's fields of `headers`, from the optional header at `optional`
// and the section table; left 0 when a field or a section's data lies past
// the bytes.
void ReadLayout(const Bytes& bytes, std::uint64_t optional, std::uint32_t optional_size, bool wide,
                const std::vector<Section>& sections, PeHeaders* headers) {
  const std::size_t entry_at = wide ? kCertificatesEntryAt64 : kCertificatesEntryAt32;
  const std::optional<std::uint32_t> directories =
      bytes.U32(optional + (wide ? kDirectoryCountAt64 : kDirectoryCountAt32));
  const std::optional<std::uint32_t> headers_size = bytes.U32(optional + kHeadersSizeAt);
  // The optional header must reach the end of the 8-byte entry (136 bytes, or 152 when wide), and
  // the directory count must be at least 5 to include index 4.
  if (optional_size < entry_at + 8 || !directories || *directories <= kCertificatesEntry ||
      !headers_size) {
    return;
  }
  std::uint64_t end = *headers_size;
  for (const Section& section : sections) {
    // A section without file data must not move the end, whatever its file_offset says.
    if (section.file_size != 0) {
      end = std::max(end, std::uint64_t{section.file_offset} + section.file_size);
    }
  }
  // Tested before the first assignment, so the three fields are set together or stay 0 together.
  if (!bytes.Holds(0, end) || !bytes.Holds(optional + entry_at, 8)) {
    return;
  }
  headers->checksum_at = optional + kChecksumAt;
  headers->certificates_entry_at = optional + entry_at;
  headers->mapped_end = end;
}

}  // namespace

PeHeaders ReadPeHeaders(const unsigned char* data, std::size_t size) {
  PeHeaders headers;
  const Bytes bytes(data, size);
  const std::optional<std::uint32_t> new_header = bytes.U32(kNewHeaderOffsetAt);
  // The order matters: each memcmp runs only once Holds has shown that its bytes exist, and
  // new_header is used only once it has a value.
  if (!bytes.Holds(0, kDosHeaderSize) || std::memcmp(data, "MZ", 2) != 0 || !new_header ||
      !bytes.Holds(*new_header, 4) || std::memcmp(data + *new_header, "PE\0\0", 4) != 0) {
    return headers;
  }
  const std::uint64_t file_header = std::uint64_t{*new_header} + 4;
  const std::optional<std::uint32_t> machine = bytes.U16(file_header + kMachineAt);
  const std::optional<std::uint32_t> sections_count = bytes.U16(file_header + kSectionCountAt);
  const std::optional<std::uint32_t> optional_size = bytes.U16(file_header + kOptionalHeaderSizeAt);
  // With the whole file header in the buffer, the three fields read above have values and can be
  // dereferenced below.
  if (!bytes.Holds(file_header, kFileHeaderSize)) {
    return headers;
  }
  // Set before the section table is read, so a file cut after this point still reports its
  // bitness.
  if (*machine == kMachineI386) {
    headers.bits = 32;
  } else if (*machine == kMachineAmd64) {
    headers.bits = 64;
  } else {
    return headers;
  }
  const bool wide = headers.bits == 64;
  const std::uint64_t optional = file_header + kFileHeaderSize;
  std::vector<Section> sections(*sections_count);
  // The table follows the optional header at the size the file states, not at a fixed one.
  const std::uint64_t first_section = optional + *optional_size;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint64_t at = first_section + i * kSectionHeaderSize;
    // Returning here leaves headers.sections empty, because it is filled only after the whole
    // table has been read.
    if (!bytes.Holds(at, kSectionHeaderSize)) {
      return headers;
    }
    // Follows the order of Section's members; in the file the memory size, at 8, comes before the
    // address, at 12.
    sections[i] =
        Section{*bytes.U32(at + 12), *bytes.U32(at + 8), *bytes.U32(at + 16), *bytes.U32(at + 20)};
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const unsigned char* name = data + first_section + i * kSectionHeaderSize;
    // A name of all 8 bytes has no NUL, so the search stops at name + 8; a shorter one ends at its
    // first NUL.
    headers.sections.push_back(
        PeSection{std::string(reinterpret_cast<const char*>(name),
                              static_cast<std::size_t>(std::find(name, name + 8, '\0') - name)),
                  sections[i].file_offset, sections[i].file_size});
  }
  // Comes before the import checks, so that a file without imports still gets its layout.
  ReadLayout(bytes, optional, *optional_size, wide, sections, &headers);
  const std::size_t directory_at = wide ? kImportDirectoryAt64 : kImportDirectoryAt32;
  const std::optional<std::uint32_t> directories =
      bytes.U32(optional + (wide ? kDirectoryCountAt64 : kDirectoryCountAt32));
  const std::optional<std::uint32_t> table_address = bytes.U32(optional + directory_at);
  // The import table is the second data directory.
  if (*optional_size < directory_at + 8 || !directories || *directories < 2 || !table_address ||
      *table_address == 0) {
    return headers;
  }
  const std::optional<std::uint64_t> table = FileOffset(sections, *table_address);
  // The limit ends the loop on a table that lacks its closing entry.
  for (std::size_t i = 0; table && i < kMostImports; ++i) {
    const std::optional<std::uint32_t> name_address =
        bytes.U32(*table + i * kImportDescriptorSize + kImportNameAt);
    // A zero name address marks the end of the table.
    if (!name_address || *name_address == 0) {
      break;
    }
    const std::optional<std::uint64_t> name_offset = FileOffset(sections, *name_address);
    const std::optional<std::string> name = name_offset ? bytes.Name(*name_offset) : std::nullopt;
    // Stops rather than skips, so imports has no gap before its last name.
    if (!name) {
      break;
    }
    headers.imports.push_back(*name);
  }
  return headers;
}

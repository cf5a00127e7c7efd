/*
 * Hashes a program image so that rewriting its checksum, certificates entry or pairing slot leaves
 * the digest unchanged, and cuts the arguments out of a command line. ReadProgramPairing takes its
 * offsets from ReadPeHeaders and feeds one hash from the image's start to mapped_end. The
 * functions share no changing state.
 */
#include "handover/build_pairing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dblib/pe_headers.h"

namespace {

struct Span {
  std::uint64_t at;
  std::uint64_t size;
};

}  // namespace

std::optional<ProgramPairing> ReadProgramPairing(const unsigned char* image, std::size_t size) {
  const PeHeaders headers = ReadPeHeaders(image, size);
  if (headers.bits == 0 || headers.mapped_end == 0) {
    return std::nullopt;
  }
  const auto section =
      std::find_if(headers.sections.begin(), headers.sections.end(),
                   [](const PeSection& s) { return s.name == DBUPGRADE_PAIRING_SECTION; });
  if (section == headers.sections.end() || section->file_size < kPairingSlotSize) {
    return std::nullopt;
  }
  std::vector<Span> zeroed = {{headers.checksum_at, 4},
                              {headers.certificates_entry_at, 8},
                              {section->file_offset, kPairingSlotSize}};
  // The hash runs forward only, so the spans must be in file order.
  std::sort(zeroed.begin(), zeroed.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
  static const unsigned char kZeros[kPairingSlotSize] = {};
  Sha256 sha256;
  std::uint64_t next = 0;
  for (const Span& span : zeroed) {
    // Spans that overlap come only from headers made to deceive.
    if (span.at < next) {
      return std::nullopt;
    }
    // With spans at 216 (4 bytes) and 296 (8 bytes), this hashes bytes 0 to 215, four zeros, bytes
    // 220 to 295, eight zeros, then goes on from 304.
    sha256.Add(image + next, static_cast<std::size_t>(span.at - next));
    sha256.Add(kZeros, static_cast<std::size_t>(span.size));
    next = span.at + span.size;
  }
  sha256.Add(image + next, static_cast<std::size_t>(headers.mapped_end - next));
  ProgramPairing pairing;
  pairing.bits = headers.bits;
  if (!sha256.Finish(&pairing.digest)) {
    return std::nullopt;
  }
  return pairing;
}

bool IsPaired(const Sha256Digest& slot) {
  return std::any_of(slot.begin(), slot.end(), [](std::uint8_t byte) { return byte != 0; });
}

const char* OtherBuildName(int own_bits) {
  return own_bits == 32 ? "dbupgrade64.exe" : "dbupgrade.exe";
}

std::wstring ArgumentsAfterProgramName(const std::wstring& command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    end = command_line.find(L'"', 1);
    end = end == std::wstring::npos ? command_line.size() : end + 1;
  } else {
    // npos is the largest size, so with no blank min gives the whole length and substr an empty
    // string. A blank found is kept, so the result can directly follow a quoted path.
    end = std::min(command_line.find_first_of(L" \t"), command_line.size());
  }
  return command_line.substr(end);
}

// The pairing of the tool's two builds in the one desk package. Each build
// carries a section of its own, kPairingSection, whose first 32 bytes
// packaging/pair_builds.py sets to the pairing digest of the other build, so
// that a build hands over only to the program that was packed with it. A
// build whose slot is all zeros was packed alone. Pure functions, built on
// every system.
#ifndef DBUPGRADE_HANDOVER_BUILD_PAIRING_H_
#define DBUPGRADE_HANDOVER_BUILD_PAIRING_H_

#include <cstddef>
#include <optional>
#include <string>

#include "digest/sha256.h"

// The section's name, as the section table holds it.
#define DBUPGRADE_PAIRING_SECTION ".dbpair"
constexpr std::size_t kPairingSlotSize = sizeof(Sha256Digest);

struct ProgramPairing {
  int bits = 0;  // 32 or 64
  Sha256Digest digest{};
};

// The pairing digest of the program `image` of `size` bytes: SHA-256 of the
// bytes that the loader maps (dblib/pe_headers.h), with the three spans that
// signing and pairing change read as zeros (its checksum, its certificates'
// entry, and its slot). None when it is no program of either bitness, its
// headers are cut short, it has no pairing section, or the system's SHA-256
// failed.
std::optional<ProgramPairing> ReadProgramPairing(const unsigned char* image, std::size_t size);

// Whether `slot` holds a digest: a build packed alone has only zeros.
bool IsPaired(const Sha256Digest& slot);

// The file name of the build of the other bitness in the package:
// dbupgrade.exe is the 32-bit build, which every Windows runs, and
// dbupgrade64.exe the 64-bit one.
const char* OtherBuildName(int own_bits);

// What follows the program's name in a Windows command line, as the C
// runtime splits it: from the first blank or tab after a name without
// quotes, or from just after the closing quote of a quoted one. Empty when
// nothing follows.
std::wstring ArgumentsAfterProgramName(const std::wstring& command_line);

#endif  // DBUPGRADE_HANDOVER_BUILD_PAIRING_H_

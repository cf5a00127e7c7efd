// CRC-32 (IEEE 802.3) of a record: enough to tell a whole record from one cut
// or torn by a power failure, never a check against tampering (sha256.h).
#ifndef DBUPGRADE_DIGEST_CRC32_H_
#define DBUPGRADE_DIGEST_CRC32_H_

#include <cstdint>
#include <string>

std::uint32_t Crc32(const std::string& bytes);

// `value` as eight lower-case hex digits.
std::string Hex32(std::uint32_t value);

#endif  // DBUPGRADE_DIGEST_CRC32_H_

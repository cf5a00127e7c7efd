/*
 * Writes a digest as hex, high half first: 0x0f gives "0f".
 */
#include "digest/sha256.h"

std::string HexDigest(const Sha256Digest& digest) {
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xf];
  }
  return hex;
}

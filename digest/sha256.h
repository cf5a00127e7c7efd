// SHA-256, by which a database's copy is checked against what was read from
// the database, and by which the run record names the library loaded. The
// system's part in sha256_posix.cpp (OpenSSL's libcrypto) and
// sha256_win32.cpp (the system's BCrypt).
#ifndef DBUPGRADE_DIGEST_SHA256_H_
#define DBUPGRADE_DIGEST_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void Add(const void* data, std::size_t size);
  // The digest of every byte added, once; false when the system failed at
  // any step (then nothing is known of the bytes).
  [[nodiscard]] bool Finish(Sha256Digest* digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool failed_ = false;
};

// Lower-case hexadecimal, as sha256sum prints it.
std::string HexDigest(const Sha256Digest& digest);

#endif  // DBUPGRADE_DIGEST_SHA256_H_

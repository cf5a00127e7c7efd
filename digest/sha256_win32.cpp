/*
 * Computes SHA-256 through BCrypt: the constructor opens the algorithm and a hash on it, Add feeds
 * the hash and Finish takes the digest. A failure at any step stays in failed_, which makes the
 * later steps skip their calls and Finish return false.
 */
#include <windows.h>
// bcrypt.h needs windows.h before it.
#include <bcrypt.h>

#include <limits>

#include "digest/sha256.h"

// A handle that is still null was not opened, and the destructor skips it.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(new State) {
  // The hash is created only if the algorithm opened, since || stops at the first failure.
  failed_ = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                        nullptr, 0)) ||
            !BCRYPT_SUCCESS(
                BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  // The hash goes first, as it was created from the algorithm's handle.
  if (state_->hash != nullptr) {
    BCryptDestroyHash(state_->hash);
  }
  if (state_->algorithm != nullptr) {
    BCryptCloseAlgorithmProvider(state_->algorithm, 0);
  }
}

// BCrypt takes a ULONG's worth of bytes at a time.
void Sha256::Add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (!failed_ && size > 0) {
    const ULONG part = size > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max()
                                                                : static_cast<ULONG>(size);
    failed_ = !BCRYPT_SUCCESS(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), part, 0));
    bytes += part;
    size -= part;
  }
}

bool Sha256::Finish(Sha256Digest* digest) {
  failed_ = failed_ || !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest->data(),
                                                        static_cast<ULONG>(digest->size()), 0));
  return !failed_;
}

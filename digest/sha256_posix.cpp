// The digest's own functions of the 1.1.1 interface, not EVP's: they need
// none of OpenSSL 3's providers, whose start-up alone adds 2 MB to a run's
// peak memory, and read no configuration of the system's.
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>

#include "digest/sha256.h"

struct Sha256::State {
  SHA256_CTX context;
};

Sha256::Sha256() : state_(new State) { failed_ = SHA256_Init(&state_->context) != 1; }

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, std::size_t size) {
  failed_ = failed_ || SHA256_Update(&state_->context, data, size) != 1;
}

bool Sha256::Finish(Sha256Digest* digest) {
  failed_ = failed_ || SHA256_Final(digest->data(), &state_->context) != 1;
  return !failed_;
}

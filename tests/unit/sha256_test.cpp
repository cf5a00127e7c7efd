// The copies' SHA-256 against the standard's known vectors.
#include "digest/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds each text to a fresh hash in pieces of several sizes and expects the same published digest
// each time, however the bytes were split.
struct VectorCase {
  const char* name;
  std::string bytes;
  const char* digest;
};

class Sha256Test : public testing::TestWithParam<VectorCase> {};

TEST_P(Sha256Test, GivesTheKnownDigestWholeOrInPieces) {
  const VectorCase& c = GetParam();
  // The size plus one gives the whole text in one call and keeps the step above zero for the empty
  // text, which reaches Finish with no Add. Pieces of 997 bytes end inside a 64-byte block.
  for (const std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{997}}) {
    Sha256 hash;
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      hash.Add(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
    }
    Sha256Digest digest{};
    ASSERT_TRUE(hash.Finish(&digest));
    EXPECT_EQ(HexDigest(digest), c.digest) << "in pieces of " << piece;
  }
}

// The 56 bytes of TwoBlocks leave no room in their block for the 9 bytes or more of padding and
// length, so a second block follows.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    testing::Values(
        VectorCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        VectorCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        VectorCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        VectorCase{"AMillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<VectorCase>& test) { return std::string(test.param.name); });

}  // namespace

/*
 * Checks SHA-256 against the known digests of "" and "abc", and that feeding "a" then "bc" to the
 * incremental hasher gives the one-shot digest.
 */
#include "engine/core/hash.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 h;
  h.Update("a");
  h.Update("bc");
  EXPECT_EQ(h.FinishHex(), Sha256Hex("abc"));
}

}  // namespace
}  // namespace orvane

/*
 * Checks the Z85 codec in both directions, including the input for which either one answers no
 * value.
 */
#include "common/z85.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace bx {
namespace {

TEST(Z85, ReferenceVectorBothWays) {
  // The reference vector of the Z85 definition.
  const std::vector<uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes).value(), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld").value(), bytes);
  // Input must come in whole groups: four bytes to encode, five characters to decode.
  EXPECT_FALSE(z85_encode(std::vector<uint8_t>{1, 2, 3}).has_value());
  EXPECT_FALSE(z85_decode("Hell").has_value());
  EXPECT_FALSE(z85_decode("Hell~").has_value());
  EXPECT_FALSE(z85_decode("%%%%%").has_value());  // above 2^32
}

}  // namespace
}  // namespace bx

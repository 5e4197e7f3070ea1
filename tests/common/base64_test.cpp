#include "common/base64.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

namespace bx {
namespace {

// libsodium's strict decoder (original alphabet, padding required) as the
// reference for which texts are accepted and what they decode to.
std::optional<std::vector<uint8_t>> reference(std::string_view text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<std::vector<uint8_t>> ours(std::string_view text) {
  try {
    return decode_base64(text);
  } catch (const Base64Error&) {
    return std::nullopt;
  }
}

TEST(Base64, AgreesWithTheReferenceDecoder) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937 rng(12345);
  const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string odd = "=-_.*\t ";
  size_t accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    const size_t len = rng() % 13;
    for (size_t k = 0; k < len; ++k) {
      const unsigned r = rng() % 100;
      if (r < 80)
        s += symbols[rng() % symbols.size()];
      else if (r < 95)
        s += '=';
      else
        s += odd[rng() % odd.size()];
    }
    // White space around is trimmed rather than refused; keep it inside only.
    while (!trim_space(s).empty() && trim_space(s).size() != s.size()) {
      if (s.front() == ' ' || s.front() == '\t') s.front() = 'A';
      if (s.back() == ' ' || s.back() == '\t') s.back() = 'A';
    }
    if (trim_space(s).empty()) s.clear();
    auto want = reference(s);
    auto got = ours(s);
    ASSERT_EQ(got.has_value(), want.has_value()) << '"' << s << '"';
    if (want) {
      ++accepted;
      EXPECT_EQ(*got, *want) << '"' << s << '"';
    } else {
      EXPECT_NE(describe_base64_fault(s), "invalid Base64 data") << '"' << s << '"';  // every fault is named
    }
  }
  EXPECT_GT(accepted, 1000u);
  // Bytes outside ASCII are never symbols (the reference, reading them as
  // signed characters, takes some for one).
  for (const char* s : {"\x80jD4", "QUJ\xC3", "\xFF\xFF\xFF\xFF"}) EXPECT_FALSE(ours(s)) << s;
}

TEST(Base64, TrimsUnicodeWhiteSpaceAround) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {" \t\r\n\v\fQUJD\n", "QUJD"},
      {"\xC2\xA0QUJD\xE3\x80\x80", "QUJD"},              // no-break space, ideographic space
      {"\xE2\x80\x83QUJD\xE2\x80\xA9\xC2\x85", "QUJD"},  // em space, paragraph separator, next line
      {"QU JD", "QU JD"},                                // only around, not inside
      {"\xE2\x80\x8BQUJD", "\xE2\x80\x8BQUJD"},          // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_space(c.in), c.out);
}

}  // namespace
}  // namespace bx

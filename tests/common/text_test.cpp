// Text forms of paths: the lossy conversion the pages get, the UTF-8 check
// and NFC.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace bx {
namespace {

TEST(LossyUtf8, ReplacesMaximalInvalidSubparts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"plain/ascii", "plain/ascii"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},  // truncated sequence: one replacement
      {"\xe3\x81", "\xef\xbf\xbd"},
      {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong: each byte
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf0\x9f\x98", "\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out);
    EXPECT_EQ(valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Nfc, ComposesDecomposedText) {
  EXPECT_EQ(nfc("e\xcc\x81.png"), "\xc3\xa9.png");
  EXPECT_EQ(nfc("\xe3\x82\xab\xe3\x82\x99"), "\xe3\x82\xac");  // カ + dakuten = ガ
  EXPECT_EQ(nfc("plain/ascii.png"), "plain/ascii.png");
}

}  // namespace
}  // namespace bx

// The channel's frame header and the extension's UTF-16 encoder, checked
// against a plain reference encoder written from the JSON and UTF-8 rules.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/bulk_protocol.h"
#include "framework/extension/utf16_encoder.h"

namespace bx::fw::bulk {
namespace {

TEST(ChannelFrames, EveryKindSurvivesEncoding) {
  // The values sit at their limits: the longest name, the largest body, a page id whose eight
  // bytes all differ, and 2^53 - 1, the largest id a JavaScript number holds without loss of
  // precision.
  const Header cases[] = {
      {Kind::hello, 0, 0, 0, kProtocolVersion, 64},
      {Kind::welcome, 0, 0, 0, 0, 0},
      {Kind::attach, 0, 0, 0xfedcba9876543210u, 0, 0},
      {Kind::call, kFlagBytes, kMaxName, 7, (uint64_t{1} << 53) - 1, kMaxBody},
      {Kind::data, 0, 0, 7, 1, 12345},
      {Kind::end, kFlagAbort, 0, 7, 1, 0},
      {Kind::answer, kFlagOk, 0, 7, 1, 0},
  };
  for (const Header& h : cases) {
    auto raw = encode(h);
    auto back = decode(raw);
    // Must stop the test here, since the lines below read through `back`.
    ASSERT_TRUE(back) << static_cast<int>(h.kind);
    EXPECT_EQ(back->kind, h.kind);
    EXPECT_EQ(back->flags, h.flags);
    EXPECT_EQ(back->name_length, h.name_length);
    EXPECT_EQ(back->page, h.page);
    EXPECT_EQ(back->call, h.call);
    EXPECT_EQ(back->length, h.length);
  }
}

TEST(ChannelFrames, WhatNeitherEndSendsDoesNotDecode) {
  // A valid data frame. Each case overwrites a single byte of it, so a refusal can only come from
  // that byte.
  auto base = [] {
    Header h;
    h.kind = Kind::data;
    h.page = 1;
    h.call = 2;
    h.length = 3;
    return encode(h);
  };
  struct Case {
    const char* what;
    // An offset into the encoded header: the magic starts at 0, the kind is at 4, the flags at 5
    // and the name length starts at 6. Byte 35 belongs to the body length.
    size_t at;
    uint8_t value;
  } cases[] = {
      {"another magic", 0, 0x00},
      {"kind 0", 4, 0},
      {"kind past the last", 4, 9},
      {"kind 255", 4, 255},
      {"a flag data frames do not have", 5, kFlagOk},
      {"an unknown flag", 5, 0x80},
      {"a name on a data frame", 6, 1},
      {"the reserved word set", 9, 1},
      {"a body beyond the limit", 35, 0xff},
  };
  for (const auto& c : cases) {
    auto raw = base();
    // Shows that the frame decodes before the change.
    ASSERT_TRUE(decode(raw));
    raw[c.at] = c.value;
    EXPECT_FALSE(decode(raw)) << c.what;
  }
  Header call;
  call.kind = Kind::call;
  call.name_length = kMaxName + 1;
  // `encode` writes what it is given without checking; the limits are enforced by `decode`.
  EXPECT_FALSE(decode(encode(call))) << "a name over the limit";
  for (Kind k : {Kind::welcome, Kind::attach, Kind::end}) {
    Header h;
    h.kind = k;
    h.length = 1;
    EXPECT_FALSE(decode(encode(h))) << "a body on kind " << static_cast<int>(k);
  }
  Header answer;
  answer.kind = Kind::answer;
  // The same flag is valid on a call, so flags are judged by the kind of frame.
  answer.flags = kFlagBytes;
  EXPECT_FALSE(decode(encode(answer))) << "the call's flag on an answer";
}

// A string value's inside, escaped again to sit inside another string value.
std::string escaped_again(std::string_view inside) {
  // The input is already escaped and has no control characters left, so only quotes and
  // backslashes need another backslash. A value a"b is a\"b inside a string and a\\\"b one level
  // deeper. Bytes of longer UTF-8 characters are all above 0x7f and pass unchanged.
  std::string out;
  for (char c : inside) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Straight from the rules: UTF-8, JSON.stringify's escapes inside string
// values, lone surrogates as \uXXXX there and U+FFFD in text; a nested value
// is a string value's inside, escaped once more.
std::string reference(std::u16string_view s, Escape how) {
  if (how == Escape::nested) return escaped_again(reference(s, Escape::string));
  const bool value = how == Escape::string;
  std::string out;
  // Picks the length by the size of the code point. U+20AC takes three bytes: 0xe0 | 2, 0x80 | 2
  // and 0x80 | 0x2c give e2 82 ac.
  auto utf8 = [&](uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  };
  auto escape = [&](uint32_t u) {
    // Holds the six characters and the closing zero; the callers pass single UTF-16 units, so four
    // hex digits are enough.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", u);
    out += buf;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t u = s[i];
    bool high = u >= 0xd800 && u <= 0xdbff, low = u >= 0xdc00 && u <= 0xdfff;
    if (high && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
      // For d83d de00: 0x3d << 10 is 0xf400, the low half adds 0x200, and with 0x10000 that makes
      // U+1F600. The low half is then skipped, or it would be written again as a lone one.
      utf8(0x10000 + ((u - 0xd800) << 10) + (s[i + 1] - 0xdc00));
      ++i;
    } else if (high || low) {
      if (value)
        escape(u);
      else
        utf8(0xfffd);
    } else if (value && (u == '"' || u == '\\')) {
      out += '\\';
      out += static_cast<char>(u);
    } else if (value && u < 0x20) {
      const char* named = u == '\b'   ? "\\b"
                          : u == '\f' ? "\\f"
                          : u == '\n' ? "\\n"
                          : u == '\r' ? "\\r"
                          : u == '\t' ? "\\t"
                                      : nullptr;
      if (named)
        out += named;
      else
        escape(u);
    } else {
      utf8(u);
    }
  }
  return out;
}

// Encodes `s` cut at `cuts`, with the joins between pieces, as the writer sends it.
std::string encode_in_pieces(std::u16string_view s, Escape value, const std::vector<size_t>& cuts) {
  std::string out;
  // A high surrogate that ended the previous piece and is not written yet; 0 when there is none.
  char16_t tail = 0;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(s.size());
  char joint[Utf16Encoder::kJoinBound];
  for (size_t end : ends) {
    std::u16string_view piece = s.substr(from, end - from);
    std::string buf(Utf16Encoder::bound(piece.size(), value), '\0');
    auto e = Utf16Encoder::encode(piece, value, buf.data());
    // The join has to go out before the piece's own bytes. With U+1F600 cut in two, the first
    // piece holds back d83d, the second reports de00 as its head, and `join` writes the four bytes
    // of the whole character. The bytes are in `joint` before `append` reads them, as arguments
    // are evaluated first.
    out.append(joint, Utf16Encoder::join(tail, e.head_low, value, joint));
    out.append(buf.data(), e.bytes);
    tail = e.tail_high;
    from = end;
  }
  // Nothing follows the last piece, so a high surrogate still held back is written here as a lone
  // one.
  out.append(joint, Utf16Encoder::join(tail, 0, value, joint));
  return out;
}

TEST(Utf16Encoder, KnownTexts) {
  struct Case {
    std::u16string in;
    Escape value;
    std::string out;
  } cases[] = {
      {u"plain ascii, long enough for the wide path: 0123456789", Escape::string,
       "plain ascii, long enough for the wide path: 0123456789"},
      {u"a\"b\\c\n\t\b\f\r\x01\x1f\x7f", Escape::string, "a\\\"b\\\\c\\n\\t\\b\\f\\r\\u0001\\u001f\x7f"},
      {u"a\"b\\c\n", Escape::none, "a\"b\\c\n"},
      {u"é€", Escape::string, "\xc3\xa9\xe2\x82\xac"},
      {u"\U0001F600", Escape::string, "\xf0\x9f\x98\x80"},
      {u"\xd800", Escape::string, "\\ud800"},
      {u"x\xdc00y", Escape::string, "x\\udc00y"},
      {u"\xd800", Escape::none, "\xef\xbf\xbd"},
      {u"\xdbff\xdbff\xdfff", Escape::string, "\\udbff\xf4\x8f\xbf\xbf"},
      {u"", Escape::string, ""},
      // Inside a document that is itself a string value: "a\"b" there is a\\\"b.
      {u"a\"b\\c\n\x01é", Escape::nested, "a\\\\\\\"b\\\\\\\\c\\\\n\\\\u0001\xc3\xa9"},
      {u"x\xd800", Escape::nested, "x\\\\ud800"},
      {u"data:image/png;base64,AAAA+/==", Escape::nested, "data:image/png;base64,AAAA+/=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_in_pieces(c.in, c.value, {}), c.out);
    // Checks the reference against the same fixed texts, because the random test below relies on
    // it alone.
    EXPECT_EQ(reference(c.in, c.value), c.out) << "the reference itself";
  }
  // A pair cut in two still makes one character; a high surrogate cut off
  // before something else stays lone.
  EXPECT_EQ(encode_in_pieces(u"a\U0001F600b", Escape::string, {2}),
            "a\xf0\x9f\x98\x80"
            "b");
  // The literal is split because the letter a is a hex digit and would otherwise be read as part
  // of the \x escape.
  EXPECT_EQ(encode_in_pieces(u"\xd83d"
                             u"a",
                             Escape::string, {1}),
            "\\ud83da");
}

TEST(Utf16Encoder, AnyCutGivesTheTextOfTheWhole) {
  // The two halves of a pair are drawn separately, so whole pairs, lone halves and halves in the
  // wrong order all can occur.
  const char16_t alphabet[] = {u'a', u'Z', u'0', u'"',   u'\\',  u'\n',  0x01,
                               0x1f, 0x7f, 0xe9, 0x20ac, 0xd83d, 0xde00, 0xfffd};
  // The fixed seed gives the same texts and cuts on each run, so a failing round can be repeated.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    std::u16string s(rng() % 200, u'a');
    for (auto& u : s) u = alphabet[rng() % std::size(alphabet)];
    // Mostly plain text, as real payloads are, so the wide path runs too.
    if (round % 2) {
      // Replaces about seven units in eight with small letters and leaves some of the special ones
      // in between.
      for (size_t i = 0; i < s.size(); ++i)
        if (rng() % 8) s[i] = u'a' + static_cast<char16_t>(rng() % 26);
    }
    std::vector<size_t> cuts;
    // Up to four cuts, which may coincide or fall at 0 and so give empty pieces. The check for an
    // empty text avoids a division by zero.
    for (size_t n = rng() % 5; n > 0 && !s.empty(); --n) cuts.push_back(rng() % s.size());
    // `encode_in_pieces` takes each piece from the previous cut to the next, so the cuts must
    // ascend.
    std::sort(cuts.begin(), cuts.end());
    for (Escape value : {Escape::none, Escape::string, Escape::nested})
      ASSERT_EQ(encode_in_pieces(s, value, cuts), reference(s, value))
          << "round " << round << " escape " << static_cast<int>(value);
  }
}

}  // namespace
}  // namespace bx::fw::bulk

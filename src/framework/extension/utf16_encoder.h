#pragma once
// Turns the page's UTF-16 text into the UTF-8 the core parses, piece by
// piece: JSON text as it is, and string values as the inside of a JSON
// string, escaped the way JSON.stringify escapes them; a nested value, a
// string inside JSON text that is itself a string value, escaped twice. A
// surrogate pair split between two pieces of one part is joined; a lone
// surrogate becomes \uXXXX inside a string value (as JSON.stringify writes
// it) and U+FFFD in text.
// Pieces are independent, so several threads can encode them at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bx::fw::bulk {

enum class Escape : uint8_t { none, string, nested };

class Utf16Encoder {
 public:
  // Most bytes `encode` writes for `units` code units.
  static constexpr size_t bound(size_t units, Escape escape) {
    return units * (escape == Escape::nested ? 7 : escape == Escape::string ? 6 : 3);
  }
  // Most bytes `join` writes.
  static constexpr size_t kJoinBound = 14;

  struct Encoded {
    size_t bytes = 0;
    char16_t head_low = 0;   // a low surrogate the piece starts with, left out
    char16_t tail_high = 0;  // a high surrogate it ends with, left out
  };

  // Writes one piece to `out` (room for bound()), on its own: a surrogate at
  // either end that may pair with the neighbouring piece is left for `join`,
  // so pieces can be encoded in any order.
  static Encoded encode(std::u16string_view in, Escape escape, char* out) {
    Encoded e;
    if (!in.empty() && is_low(in.front())) {
      e.head_low = in.front();
      in.remove_prefix(1);
    }
    if (!in.empty() && is_high(in.back())) {
      e.tail_high = in.back();
      in.remove_suffix(1);
    }
    char* o = out;
    size_t i = 0;
    while (i < in.size()) {
      i += copy_plain(in.data() + i, in.size() - i, escape, o);
      if (i >= in.size()) break;
      char16_t u = in[i++];
      if (u < 0x80) {
        o = escape != Escape::none ? put_escaped(o, u, escape) : put(o, static_cast<char>(u));
      } else if (u < 0x800) {
        o = put(o, static_cast<char>(0xc0 | (u >> 6)));
        o = put(o, static_cast<char>(0x80 | (u & 0x3f)));
      } else if (is_high(u) && i < in.size() && is_low(in[i])) {
        o = put_pair(o, u, in[i++]);
      } else if (is_high(u) || is_low(u)) {
        o = put_lone(o, u, escape);
      } else {
        o = put3(o, u);
      }
    }
    e.bytes = static_cast<size_t>(o - out);
    return e;
  }

  // What goes between two pieces of one part: the tail of the one before
  // and the head of the next (0 where there is none: at a part's start or end).
  static size_t join(char16_t tail_high, char16_t head_low, Escape escape, char* out) {
    char* o = out;
    if (tail_high && head_low) return static_cast<size_t>(put_pair(o, tail_high, head_low) - out);
    if (tail_high) o = put_lone(o, tail_high, escape);
    if (head_low) o = put_lone(o, head_low, escape);
    return static_cast<size_t>(o - out);
  }

 private:
  static bool is_high(char16_t u) { return u >= 0xd800 && u <= 0xdbff; }
  static bool is_low(char16_t u) { return u >= 0xdc00 && u <= 0xdfff; }
  static bool plain(char16_t u, Escape escape) {
    return escape != Escape::none ? (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') : u < 0x80;
  }

  // Copies the leading run of units that need no work, narrowed to bytes, and
  // advances `o`; returns the units taken. Sixteen at a time where SSE2 is there.
  static size_t copy_plain(const char16_t* in, size_t n, Escape escape, char*& o) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i not_ascii = _mm_set1_epi16(static_cast<short>(0xff80)), zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      __m128i high = _mm_and_si128(_mm_or_si128(a, b), not_ascii);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xffff) break;
      __m128i bytes = _mm_packus_epi16(a, b);  // all ASCII, so nothing saturates
      if (escape != Escape::none) {
        __m128i bad = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                   _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (_mm_movemask_epi8(bad) != 0) break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
      o += 16;
    }
#endif
    for (; i < n && plain(in[i], escape); ++i) *o++ = static_cast<char>(in[i]);
    return i;
  }

  static char* put(char* o, char c) {
    *o = c;
    return o + 1;
  }
  static char* put3(char* o, uint32_t u) {
    o = put(o, static_cast<char>(0xe0 | (u >> 12)));
    o = put(o, static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
    return put(o, static_cast<char>(0x80 | (u & 0x3f)));
  }
  static char* put_pair(char* o, char16_t high, char16_t low) {
    uint32_t cp = 0x10000 + ((static_cast<uint32_t>(high) - 0xd800) << 10) + (static_cast<uint32_t>(low) - 0xdc00);
    o = put(o, static_cast<char>(0xf0 | (cp >> 18)));
    o = put(o, static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    o = put(o, static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    return put(o, static_cast<char>(0x80 | (cp & 0x3f)));
  }
  // The backslash that starts an escape, itself escaped inside a nested value.
  static char* put_backslash(char* o, Escape escape) {
    if (escape == Escape::nested) o = put(o, '\\');
    return put(o, '\\');
  }
  static char* put_unicode_escape(char* o, uint32_t u, Escape escape) {
    static constexpr char hex[] = "0123456789abcdef";
    o = put_backslash(o, escape);
    o = put(o, 'u');
    for (int shift = 12; shift >= 0; shift -= 4) o = put(o, hex[(u >> shift) & 0xf]);
    return o;
  }
  static char* put_lone(char* o, char16_t u, Escape escape) {
    return escape != Escape::none ? put_unicode_escape(o, u, escape) : put3(o, 0xfffd);
  }
  static char* put_escaped(char* o, char16_t u, Escape escape) {
    char short_form = u == '"'    ? '"'
                      : u == '\\' ? '\\'
                      : u == '\b' ? 'b'
                      : u == '\f' ? 'f'
                      : u == '\n' ? 'n'
                      : u == '\r' ? 'r'
                      : u == '\t' ? 't'
                                  : 0;
    if (short_form) {
      o = put_backslash(o, escape);
      // A nested quote or backslash is escaped once more: \" becomes \\\".
      if (escape == Escape::nested && (short_form == '"' || short_form == '\\')) o = put(o, '\\');
      return put(o, short_form);
    }
    if (u < 0x20) return put_unicode_escape(o, u, escape);
    return put(o, static_cast<char>(u));
  }
};

}  // namespace bx::fw::bulk

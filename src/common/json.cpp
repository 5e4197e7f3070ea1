/*
 * Escapes text for JSON strings, rewrites JSON as pure ASCII, and swaps long string values in JSON
 * text without parsing it. The writers copy clean stretches whole and stop only at bytes that must
 * change. AsciiWriter::append() passes non-ASCII bytes to character(), which decodes one sequence
 * and hands it to code_point(). Bytes of a character cut off by a piece's end wait in pending_ for
 * the next append(), so finish() must follow the last piece.
 */
#include "common/json.h"

#include <algorithm>

#include "common/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bx::json {

// Documents run to hundreds of MB, so clean stretches are found 16 bytes at a time.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  const char* p = s.data();
  const char* const end = p + s.size();
  // Everything before `run` is already in `out`. Both loops keep this true, so the byte loop can
  // take over wherever the vector loop stops.
  const char* run = p;
  auto escape = [&](unsigned char c) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(u, 6);
      }
    }
  };
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The unsigned minimum with 0x1F equals the byte only when the byte is 0x1F or less. A signed
    // comparison would also catch bytes from 0x80 up, which are UTF-8 and must pass through.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask == 0) {
      p += 16;
      continue;
    }
    while (mask) {
      const char* hit = p + __builtin_ctz(mask);
      out.append(run, static_cast<size_t>(hit - run));
      escape(static_cast<unsigned char>(*hit));
      run = hit + 1;
      // Clears the lowest set bit, so hits are handled in text order: mask 10100 gives byte 2,
      // then byte 4.
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, static_cast<size_t>(p - run));
    escape(c);
    run = p + 1;
  }
  out.append(run, static_cast<size_t>(end - run));
}

void AsciiWriter::code_point(uint32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  auto unit = [&](uint32_t u) {
    const char e[6] = {'\\', 'u', hex[(u >> 12) & 0xF], hex[(u >> 8) & 0xF], hex[(u >> 4) & 0xF], hex[u & 0xF]};
    out_.append(e, 6);
  };
  if (cp < 0x10000) {
    unit(cp);
    return;
  }
  cp -= 0x10000;
  unit(0xD800 + (cp >> 10));
  unit(0xDC00 + (cp & 0x3FF));
}

size_t AsciiWriter::character(std::string_view s) {
  size_t bad = 0;
  const size_t n = utf8_sequence_length(s, 0, bad);
  if (n == 0) {
    // Cut off by the end of the piece: the next one may finish it.
    const auto lead = static_cast<unsigned char>(s[0]);
    // A lone invalid byte also has bad == s.size(), so the lead byte must be one that can start a
    // sequence. Otherwise 0xFF at the end of a piece would wait for bytes that cannot complete it.
    if (lead >= 0xC2 && lead <= 0xF4 && bad == s.size()) return 0;
    code_point(0xFFFD);
    return bad;
  }
  // Indexed by sequence length, to strip the length bits of the lead byte. E3 81 82 gives 3, then
  // 0xC1, then 0x3042.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t cp = static_cast<unsigned char>(s[0]) & kLeadBits[n];
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  code_point(cp);
  return n;
}

void AsciiWriter::append(std::string_view piece) {
  size_t i = 0;
  while (pending_size_ > 0 && i < piece.size()) {
    // Finish the character the last piece cut off, a byte at a time.
    pending_[pending_size_++] = piece[i++];
    // The bytes held so far are a valid prefix, so a refusal uses up at least those, and `i` steps
    // back by one byte at most. E3 81 followed by 'A' writes one U+FFFD and leaves 'A' to the scan
    // below.
    const size_t used = character(std::string_view(pending_, pending_size_));
    if (used == 0) continue;
    // Bytes it did not take start over with the rest of this piece.
    i -= pending_size_ - used;
    pending_size_ = 0;
  }
  const char* p = piece.data() + i;
  const char* const end = piece.data() + piece.size();
  while (p < end) {
    const char* run = p;
#if defined(__SSE2__)
    while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) p += 16;
#endif
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out_.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const size_t used = character(std::string_view(p, static_cast<size_t>(end - p)));
    if (used == 0) {
      // At most three bytes remain, since a fourth would have completed or broken the sequence;
      // pending_ therefore has room for the one that append() adds next.
      pending_size_ = static_cast<size_t>(end - p);
      std::copy(p, end, pending_);
      break;
    }
    p += used;
  }
}

void AsciiWriter::finish() {
  if (pending_size_ > 0) code_point(0xFFFD);
  pending_size_ = 0;
}

std::string ascii_text(std::string text) {
  if (is_ascii(text)) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AsciiWriter writer(out);
  writer.append(text);
  writer.finish();
  return out;
}

std::string replace_long_strings(std::string_view text, size_t min_length,
                                 const std::function<std::optional<std::string>(std::string_view)>& replace) {
  std::string out;
  size_t copied = 0;
  size_t at = 0;
  while (true) {
    const size_t open = text.find('"', at);
    if (open == std::string_view::npos) break;
    // The closing quote: the first that no backslash escapes. Both searches
    // only move forward, so a string full of escapes costs no more than its length.
    size_t end = open + 1;
    bool escapes = false;
    size_t quote = text.find('"', end);
    while (true) {
      if (quote == std::string_view::npos) {
        end = std::string_view::npos;
        break;
      }
      const size_t backslash = text.substr(0, quote).find('\\', end);
      if (backslash == std::string_view::npos) {
        end = quote;
        break;
      }
      escapes = true;
      // Steps over the backslash and the character it escapes. The quote is looked up again only
      // if that step passed it: in "a\"b" the quote at 3 is skipped and the one at 5 closes the
      // string.
      end = backslash + 2;
      if (end > quote) quote = text.find('"', end);
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
    // The inside of a string with escapes differs from its value, so `replace` is not given it.
    if (escapes || end - open - 1 < min_length) continue;
    // A key is followed by its colon.
    const size_t next = text.find_first_not_of(" \t\r\n", at);
    if (next != std::string_view::npos && text[next] == ':') continue;
    std::optional<std::string> value = replace(text.substr(open + 1, end - open - 1));
    if (!value) continue;
    // The copy stops before the opening quote and resumes after the closing one, so `replace` must
    // supply any quotes its value needs.
    out.append(text.substr(copied, open - copied));
    out.append(*value);
    copied = at;
  }
  out.append(text.substr(copied));
  return out;
}

std::string split_long_strings(std::string_view text, size_t min_length, std::vector<std::string>& texts) {
  return replace_long_strings(text, min_length, [&](std::string_view inside) {
    // The number is the index the text is about to get, so the marker must be built before the
    // text is added: with two texts there already, the first marker says 2.
    std::string marker = "{\"$text\":" + std::to_string(texts.size()) + "}";
    texts.emplace_back(inside);
    return std::optional<std::string>(std::move(marker));
  });
}

void append_quoted(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  append_escaped(out, s);
  out.push_back('"');
}

std::string quoted(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

}  // namespace bx::json

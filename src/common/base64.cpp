/*
 * Encodes bytes as padded Base64 and decodes them strictly. decode_base64 trims the text, sizes
 * the output from its length and padding, and runs it as a single job through decode_base64_jobs,
 * which cuts texts into chunks that each write their own slice of the output. The decoder answers
 * only yes or no; on failure describe_base64_fault scans the text again, one symbol at a time, to
 * word the reason. Jobs must arrive already trimmed, with `out` sized by decoded_size.
 */
#include "common/base64.h"

#include <fmt/format.h>

#include <cstring>

#include "common/parallel.h"

namespace bx {

namespace {

// Big payloads are cut at whole quads and decoded side by side.
constexpr size_t kChunkChars = size_t{1} << 20;  // a multiple of 4

bool in_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Only for symbols in_alphabet has accepted: anything unknown would come out as 63, like '/'.
unsigned sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

// Bytes outside printable ASCII are shown in hex, so a message never carries half of a UTF-8
// character.
std::string symbol(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("byte 0x{:02X}", c);
}

// Length in bytes of a white-space character at the start (or end) of s, or 0.
size_t space_len_front(std::string_view s) {
  // Reading past the end gives 0, which matches no pattern below, so a truncated UTF-8 sequence is
  // not taken for white space.
  auto u = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned c = u(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (u(1) == 0x85 || u(1) == 0xA0)) return 2;
  if (c == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;
  if (c == 0xE2 && u(1) == 0x80 && (u(2) <= 0x8A || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF) && u(2) >= 0x80)
    return 3;
  if (c == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;
  if (c == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;
  return 0;
}

size_t space_len_back(std::string_view s) {
  size_t n = s.size();
  if (n == 0) return 0;
  unsigned char last = static_cast<unsigned char>(s[n - 1]);
  if (last < 0x80) return space_len_front(s.substr(n - 1)) ? 1 : 0;
  // The match must span the whole suffix: a space before a two-byte letter gives 1 for the
  // three-byte suffix, and nothing is trimmed.
  for (size_t len : {2u, 3u})
    if (n >= len && space_len_front(s.substr(n - len)) == len) return len;
  return 0;
}

struct Chunk {
  size_t job;
  size_t begin;  // in characters, a multiple of 4
  size_t end;
};

// Each symbol's six bits already shifted into place within the three output
// bytes (little-endian word); kBad sets a bit above them so one compare
// finds any symbol outside the alphabet, '=' included.
constexpr uint32_t kBad = 0x01000000;

struct Tables {
  uint32_t d[4][256];
};

// Example: "TWFu" has the values 19, 22, 5 and 46, whose entries 0x4C, 0x6001, 0x400100 and
// 0x2E0000 combine to 0x6E614D, stored low byte first as "Man".
constexpr Tables make_tables() {
  Tables t{};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 4; ++k) t.d[k][i] = kBad;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint32_t v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(alphabet[v]);
    t.d[0][c] = v << 2;
    t.d[1][c] = (v >> 4) | ((v & 0x0F) << 12);
    t.d[2][c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
    t.d[3][c] = v << 16;
  }
  return t;
}

constexpr Tables kTables = make_tables();

inline uint32_t quad(const unsigned char* s) {
  return kTables.d[0][s[0]] | kTables.d[1][s[1]] | kTables.d[2][s[2]] | kTables.d[3][s[3]];
}

// Decodes whole quads without padding; false on any symbol outside the alphabet.
bool decode_quads(const unsigned char* s, size_t quads, uint8_t* out) {
  size_t q = 0;
  // Four-byte stores overlap the next quad's bytes, so the last quad is stored exactly.
  for (; q + 1 < quads; ++q) {
    const uint32_t x = quad(s + 4 * q);
    if (x >= kBad) return false;
    std::memcpy(out + 3 * q, &x, 4);
  }
  // A fourth byte here would run past the output, or into the first byte of the next chunk, which
  // another thread may already have written.
  if (q < quads) {
    const uint32_t x = quad(s + 4 * q);
    if (x >= kBad) return false;
    std::memcpy(out + 3 * q, &x, 3);
  }
  return true;
}

bool decode_chunk(const Base64Job& job, const Chunk& c) {
  const auto* s = reinterpret_cast<const unsigned char*>(job.text.data()) + c.begin;
  const size_t chars = c.end - c.begin;
  // Four characters make three bytes, so the chunk at character 1048576 writes from byte 786432
  // and chunks never overlap.
  uint8_t* out = job.out.data() + c.begin / 4 * 3;
  const bool last = c.end == job.text.size();
  if (!last) return decode_quads(s, chars / 4, out);
  // The final quad may end in one or two '=' and must leave no stray bits.
  const size_t full = chars / 4 - 1;
  if (!decode_quads(s, full, out)) return false;
  const unsigned char* t = s + 4 * full;
  uint8_t* o = out + 3 * full;
  // Bytes left for the final quad: 3 without padding, 2 with one '=', 1 with two.
  const size_t tail = job.out.size() - static_cast<size_t>(o - job.out.data());
  if (tail == 3) return decode_quads(t, 1, o);
  const uint32_t a = kTables.d[0][t[0]], b = kTables.d[1][t[1]];
  if (tail == 2) {
    const uint32_t x = a | b | kTables.d[2][t[2]];
    // The third symbol's two low bits land in the third byte, which has no place in the output:
    // "TWE=" passes, "TWF=" leaves 0x400000 and is refused.
    if (x >= kBad || t[3] != '=' || (x & 0x00FF0000)) return false;
    o[0] = static_cast<uint8_t>(x);
    o[1] = static_cast<uint8_t>(x >> 8);
    return true;
  }
  if (tail == 1) {
    const uint32_t x = a | b;
    // Here the second symbol's four low bits must be zero: "TQ==" passes, "TR==" does not.
    if (x >= kBad || t[2] != '=' || t[3] != '=' || (x & 0x0000FF00)) return false;
    o[0] = static_cast<uint8_t>(x);
    return true;
  }
  return false;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  while (size_t n = space_len_front(text)) text.remove_prefix(n);
  while (size_t n = space_len_back(text)) text.remove_suffix(n);
  return text;
}

// Looks only at the length and the last two characters; "TW=u" still gets a size of 2 and is left
// for the decoder to refuse. Empty text gives 0.
std::optional<size_t> decoded_size(std::string_view b64) {
  const size_t n = b64.size();
  if (n % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (n >= 1 && b64[n - 1] == '=') ++pad;
  if (n >= 2 && b64[n - 2] == '=') ++pad;
  return n / 4 * 3 - pad;
}

void decode_base64_jobs(std::span<Base64Job> jobs) {
  std::vector<Chunk> chunks;
  for (size_t j = 0; j < jobs.size(); ++j) {
    Base64Job& job = jobs[j];
    auto size = decoded_size(job.text);
    // A size mismatch fails the job before anything is written; empty text with an empty `out`
    // succeeds without a chunk.
    job.ok = size && *size == job.out.size();
    if (!job.ok || job.text.empty()) continue;
    for (size_t b = 0; b < job.text.size(); b += kChunkChars)
      chunks.push_back({j, b, std::min(job.text.size(), b + kChunkChars)});
  }
  // One flag per chunk, folded into the jobs after the loop, so threads never write the same `ok`.
  // A failed job may leave `out` partly filled.
  std::vector<uint8_t> chunk_ok(chunks.size(), 0);
  parallel_for(chunks.size(), [&](size_t i) { chunk_ok[i] = decode_chunk(jobs[chunks[i].job], chunks[i]) ? 1 : 0; });
  for (size_t i = 0; i < chunks.size(); ++i)
    if (!chunk_ok[i]) jobs[chunks[i].job].ok = false;
}

std::vector<uint8_t> decode_base64(std::string_view text) {
  std::string_view b64 = trim_space(text);
  auto size = decoded_size(b64);
  if (!size) throw Base64Error(describe_base64_fault(b64));
  std::vector<uint8_t> out(*size);
  Base64Job job{b64, out};
  decode_base64_jobs({&job, 1});
  if (!job.ok) throw Base64Error(describe_base64_fault(b64));
  return out;
}

// Expects trimmed text, and offsets count from its start. The checks run in order: foreign
// symbols, misplaced padding, length, padding count, then unused bits.
std::string describe_base64_fault(std::string_view b64) {
  const size_t n = b64.size();
  size_t i = 0;
  while (i < n && in_alphabet(static_cast<unsigned char>(b64[i]))) ++i;
  const size_t data_end = i;
  if (i < n && b64[i] != '=') return fmt::format("invalid character {} at offset {}", symbol(b64[i]), i);
  while (i < n && b64[i] == '=') ++i;
  if (i < n) {
    if (in_alphabet(static_cast<unsigned char>(b64[i])) || b64[i] == '=')
      return fmt::format("padding before the end at offset {}", data_end);
    return fmt::format("invalid character {} at offset {}", symbol(b64[i]), i);
  }
  if (n % 4 != 0) return fmt::format("invalid length {}: not a multiple of 4", n);
  const size_t pad = n - data_end;
  const size_t rem = data_end % 4;  // symbols in the last quad
  // A last quad of 2 symbols needs two '=', one of 3 needs one, and a full one none; a single
  // symbol holds six bits, too few for a byte.
  if (pad > 2 || rem == 1 || (rem == 0 ? pad != 0 : pad != 4 - rem))
    return fmt::format("invalid padding at offset {}", data_end);
  if (rem != 0) {
    unsigned last = sextet(static_cast<unsigned char>(b64[data_end - 1]));
    // Two symbols carry 12 bits for one byte, leaving 4 unused; three carry 18 for two bytes,
    // leaving 2.
    unsigned mask = rem == 2 ? 0x0F : 0x03;
    if (last & mask)
      return fmt::format("invalid last symbol {} at offset {}: its unused bits are not zero", symbol(b64[data_end - 1]),
                         data_end - 1);
  }
  return "invalid Base64 data";
}

void append_base64(std::string& out, std::span<const uint8_t> in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t start = out.size();
  // Grows once, rounding up to whole quads: 4 bytes take 8 characters. `in` must not view `out`
  // itself, since resizing may move its buffer.
  out.resize(start + (in.size() + 2) / 3 * 4);
  char* o = out.data() + start;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (const size_t left = in.size() - i) {
    // Missing bytes count as zero, so the unused bits are zero as the decoder demands: the single
    // byte 0x4D becomes "TQ==".
    const uint32_t v = (uint32_t{in[i]} << 16) | (left == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

}  // namespace bx

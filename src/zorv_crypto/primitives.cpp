/*
 * Puts small functions over OpenSSL, libsodium, zstd and simdjson. Random bytes, hashing and both
 * zstd directions throw on failure, while password derivation and sealing return a reason and
 * opening returns false. OpenSSL messages go through one helper that also empties the thread's
 * error queue, so a failure is not blamed on a later call. first_utf8_fault settles what counts as
 * well-formed UTF-8 for the streaming checker and for trimming. A Utf8Checker keeps state between
 * calls: feed the pieces in order, then call finish.
 */
#include "zorv_crypto/primitives.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <simdjson.h>
#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace bx::zorv {

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
  // Moving a std::array copies it, so the source is wiped here; otherwise a moved-from key would
  // keep its bytes until it is destroyed.
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  // Without this guard a self-move would wipe the only copy of the key.
  if (this != &other) {
    bytes_ = other.bytes_;
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

namespace {

std::string openssl_reason(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// OpenSSL takes int lengths; large buffers go through in pieces.
constexpr size_t kCipherStep = size_t{1} << 30;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

void secure_random(std::span<uint8_t> out) {
  while (!out.empty()) {
    const size_t n = std::min<size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1)
      throw RandomSourceError("secure random generator failed: " + openssl_reason("no entropy available"));
    out = out.subspan(n);
  }
}

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data) {
  std::array<uint8_t, 32> digest{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1 || len != 32)
    throw std::runtime_error("SHA-256 failed: " + openssl_reason("digest unavailable"));
  return digest;
}

std::optional<std::string> argon2id(std::string_view secret, std::span<const uint8_t, kSaltSize> salt, SecretKey& out) {
  static const int init = sodium_init();
  if (init < 0) return std::string("the password-hashing library could not be initialised");
  constexpr unsigned long long kPasses = 2;
  // crypto_pwhash takes bytes: 19456 * 1024 = 19,922,944. Changing this or the pass count gives a
  // different key for the same secret and salt.
  constexpr size_t kMemoryBytes = size_t{19456} * 1024;
  // Cleared so that a failure which sets no errno gets the generic text below, not a leftover from
  // an earlier call.
  errno = 0;
  if (crypto_pwhash(out.bytes().data(), out.bytes().size(), secret.data(), secret.size(), salt.data(), kPasses,
                    kMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    const int err = errno;
    return err ? std::string(std::strerror(err)) : std::string("derivation failed");
  }
  return std::nullopt;
}

std::optional<std::string> aes256gcm_seal(std::span<const uint8_t, kKeySize> key,
                                          std::span<const uint8_t, kNonceSize> nonce, std::span<uint8_t> data,
                                          std::span<uint8_t, kTagSize> tag) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // The nonce length has to be set after the cipher is chosen and before the nonce is loaded. The
  // caller must not repeat a nonce under one key: GCM then loses secrecy and integrity.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return openssl_reason("cipher setup failed");
  // GCM keeps its counter and running hash across updates, so the split does not change the
  // result: 2.5 GiB goes through as 1, 1 and 0.5 GiB. Empty data skips the loop and still gets a
  // tag.
  for (size_t off = 0; off < data.size(); off += kCipherStep) {
    const int n = static_cast<int>(std::min(kCipherStep, data.size() - off));
    int outl = 0;
    if (EVP_EncryptUpdate(ctx.get(), data.data() + off, &outl, data.data() + off, n) != 1 || outl != n)
      return openssl_reason("encryption failed");
  }
  int outl = 0;
  uint8_t dummy[16];
  if (EVP_EncryptFinal_ex(ctx.get(), dummy, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
    return openssl_reason("tag computation failed");
  return std::nullopt;
}

bool aes256gcm_open(std::span<const uint8_t, kKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
                    std::span<uint8_t> data, std::span<const uint8_t, kTagSize> tag) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // The first step that fails clears `ok`, which skips the rest and leads to the one exit that
  // wipes. The expected tag must be set before the final step.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<uint8_t*>(tag.data())) == 1;
  for (size_t off = 0; ok && off < data.size(); off += kCipherStep) {
    const int n = static_cast<int>(std::min(kCipherStep, data.size() - off));
    int outl = 0;
    ok = EVP_DecryptUpdate(ctx.get(), data.data() + off, &outl, data.data() + off, n) == 1 && outl == n;
  }
  int outl = 0;
  uint8_t dummy[16];
  // The final step compares the tag in constant time.
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), dummy, &outl) == 1;
  if (!ok) {
    // What was decrypted is unauthenticated and must not be seen.
    OPENSSL_cleanse(data.data(), data.size());
    ERR_clear_error();
  }
  return ok;
}

namespace {
struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
}  // namespace

void zstd_compress_frame(std::string_view input, std::string& out) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
  if (!cctx) throw CompressError("could not allocate the compression context");
  size_t r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 3);
  if (ZSTD_isError(r)) throw CompressError(ZSTD_getErrorName(r));
  constexpr size_t kOutStep = 32768;
  char buf[kOutStep];
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  // The whole input is at hand, so ZSTD_e_end is passed from the first round; the return value is
  // what still waits to be flushed, and 0 means the frame is complete. Empty input still yields a
  // frame.
  for (;;) {
    ZSTD_outBuffer o{buf, kOutStep, 0};
    r = ZSTD_compressStream2(cctx.get(), &o, &in, ZSTD_e_end);
    if (ZSTD_isError(r)) throw CompressError(ZSTD_getErrorName(r));
    out.append(buf, o.pos);
    if (r == 0) break;
  }
}

void zstd_decompress_stream(std::span<const uint8_t> input, uint64_t max_output, const ChunkSink& sink) {
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx) throw DecompressError("could not allocate the decompression context");
  const size_t in_step = ZSTD_DStreamInSize();
  std::vector<char> buf(ZSTD_DStreamOutSize());
  uint64_t total = 0;
  size_t pending = 0;  // non-zero while inside a frame
  // The limit is checked before the sink is called: with a limit of 100, pieces of 60 and 50
  // deliver the 60 and throw at 110. Reaching exactly the limit is allowed.
  auto emit = [&](const ZSTD_outBuffer& o) {
    if (o.pos == 0) return;
    total += o.pos;
    if (total > max_output)
      throw DecompressError(fmt::format("decompressed document is larger than {} bytes", max_output));
    // The view points into `buf`, which the next decoding step overwrites; a sink that keeps the
    // bytes must copy them.
    sink(std::string_view(buf.data(), o.pos));
  };
  for (size_t pos = 0; pos < input.size();) {
    ZSTD_inBuffer in{input.data() + pos, std::min(in_step, input.size() - pos), 0};
    while (in.pos < in.size) {
      ZSTD_outBuffer o{buf.data(), buf.size(), 0};
      // Returns 0 once a frame is decoded and flushed; the next call with more input starts a new
      // frame in the same context, which is how consecutive frames work.
      pending = ZSTD_decompressStream(dctx.get(), &o, &in);
      if (ZSTD_isError(pending)) throw DecompressError(ZSTD_getErrorName(pending));
      emit(o);
    }
    pos += in.size;
  }
  // Flush what the decoder still holds; no progress with a frame open means
  // the input ended inside it.
  while (pending != 0) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer o{buf.data(), buf.size(), 0};
    pending = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(pending)) throw DecompressError(ZSTD_getErrorName(pending));
    emit(o);
    if (pending != 0 && o.pos == 0) throw DecompressError("incomplete frame");
  }
}

namespace {
constexpr bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Byte length a lead byte announces; 0 for bytes that cannot start a sequence.
constexpr size_t lead_width(uint8_t b) {
  if (b < 0x80) return 1;
  // C0 and C1 could only begin overlong forms of ASCII, and F5 and up would pass U+10FFFF, so both
  // fall through to 0.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}
}  // namespace

std::optional<Utf8Fault> first_utf8_fault(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t w = lead_width(b);
    if (w == 0) return Utf8Fault{i, 1};
    if (i + 1 >= n) return Utf8Fault{i, 0};
    const uint8_t b1 = s[i + 1];
    // The second byte carries the rules against overlong forms, surrogates
    // and code points past U+10FFFF.
    bool second_ok = is_cont(b1);
    if (w == 3) {
      if (b == 0xE0) second_ok = b1 >= 0xA0 && b1 <= 0xBF;
      if (b == 0xED) second_ok = b1 >= 0x80 && b1 <= 0x9F;
    } else if (w == 4) {
      if (b == 0xF0) second_ok = b1 >= 0x90 && b1 <= 0xBF;
      if (b == 0xF4) second_ok = b1 >= 0x80 && b1 <= 0x8F;
    }
    if (!second_ok) return Utf8Fault{i, 1};
    // The length reported is the part that was still good: E2 82 41 gives 2, while E2 82 at the
    // end of the text gives 0, cut short.
    for (size_t k = 2; k < w; ++k) {
      if (i + k >= n) return Utf8Fault{i, 0};
      if (!is_cont(s[i + k])) return Utf8Fault{i, k};
    }
    i += w;
  }
  return std::nullopt;
}

std::string describe(const Utf8Fault& fault) {
  if (fault.length == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", fault.index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault.length, fault.index);
}

void Utf8Checker::check(std::string_view text, size_t cut, size_t base) {
  // In the piece E2 E2 the second byte is held back and the cut is 1. The first byte alone would
  // look cut short, with length 0; the whole piece shows it is invalid, with length 1.
  if (simdjson::validate_utf8(text.data(), cut)) return;
  // The fault lies before the cut, but only the whole text shows the lead
  // byte after it that breaks the sequence off: invalid, not merely cut short.
  if (auto f = first_utf8_fault(text)) fault_ = Utf8Fault{base + f->index, f->length};
}

void Utf8Checker::feed(std::string_view piece) {
  const size_t piece_start = consumed_;
  consumed_ += piece.size();
  if (fault_) return;
  if (!carry_.empty()) {
    // Complete the sequence the previous piece ended inside.
    const size_t need = lead_width(static_cast<uint8_t>(carry_[0])) - carry_.size();
    // carry_ starts with a lead byte and is shorter than that byte announces, so `need` is at
    // least 1. A piece too short to supply it leaves the sequence waiting.
    const size_t take = std::min(need, piece.size());
    carry_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (take < need) return;
    if (auto f = first_utf8_fault(carry_)) {
      // The carried sequence began before this piece. After `a` E2, then 82 41: piece_start 2 +
      // take 2 - carry size 3 = index 1, length 2.
      fault_ = Utf8Fault{piece_start + take - carry_.size() + f->index, f->length};
      return;
    }
    carry_.clear();
  }
  const size_t base = consumed_ - piece.size();
  // Hold back a sequence cut off at the end of this piece.
  size_t cut = piece.size();
  // An unfinished sequence has at most 3 bytes. A piece ending in E2 82 finds E2 at back 2 with
  // width 3 and cuts there; one ending in E2 82 AC is complete and keeps everything.
  for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    const auto b = static_cast<uint8_t>(piece[piece.size() - back]);
    if (is_cont(b)) continue;
    const size_t w = lead_width(b);
    if (w > back) cut = piece.size() - back;
    break;
  }
  check(piece, cut, base);
  if (!fault_) carry_.assign(piece.substr(cut));
}

std::optional<Utf8Fault> Utf8Checker::finish() {
  if (!fault_ && !carry_.empty()) {
    if (auto f = first_utf8_fault(carry_)) fault_ = Utf8Fault{consumed_ - carry_.size() + f->index, f->length};
    carry_.clear();
  }
  return fault_;
}

namespace {
// The characters with the White_Space property (Unicode 15), as first..last.
constexpr char32_t kWhiteSpace[][2] = {
#include "white_space.inc"
};

constexpr bool is_white_space(char32_t c) {
  for (const auto& r : kWhiteSpace)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// Decodes the well-formed sequence at s[i..i+len); U+FFFD otherwise.
char32_t decode_at(std::string_view s, size_t i, size_t len) {
  auto f = first_utf8_fault(s.substr(i, len));
  if (f || len == 0) return 0xFFFD;
  const auto b = static_cast<uint8_t>(s[i]);
  if (len == 1) return b;
  // Keeps the payload bits of the lead byte: for E3 80 80, 0x7F >> 3 is 0x0F and leaves 3, and two
  // shifts by 6 give U+3000.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  return c;
}
}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t w = lead_width(static_cast<uint8_t>(text[begin]));
    if (w == 0 || begin + w > text.size() || !is_white_space(decode_at(text, begin, w))) break;
    begin += w;
  }
  size_t end = text.size();
  while (end > begin) {
    // Walks back over continuation bytes to the lead byte, at most 4 bytes and never into the part
    // trimmed in front. The width must then match exactly, so stray continuation bytes end the
    // trimming.
    size_t start = end - 1;
    while (start > begin && end - start < 4 && is_cont(static_cast<uint8_t>(text[start]))) --start;
    const size_t w = lead_width(static_cast<uint8_t>(text[start]));
    if (w != end - start || !is_white_space(decode_at(text, start, w))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace bx::zorv

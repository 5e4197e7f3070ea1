#pragma once
// The building blocks of the project container: hashing, password hashing,
// authenticated encryption, the zstd frame and UTF-8 checking. Each is a thin
// layer over its library so the container code reads as its steps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bx::zorv {

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// A 256-bit key that is wiped when it goes out of scope.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  ~SecretKey();
  std::span<uint8_t, kKeySize> bytes() { return bytes_; }
  std::span<const uint8_t, kKeySize> bytes() const { return bytes_; }

 private:
  std::array<uint8_t, kKeySize> bytes_{};
};

// A source of cryptographically secure bytes. It fills the whole span or
// throws RandomSourceError; there is deliberately no weaker fallback.
struct RandomSourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
using RandomFill = std::function<void(std::span<uint8_t>)>;
// The operating system's generator, through OpenSSL.
void secure_random(std::span<uint8_t> out);

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data);

// Argon2id v0x13, 19,456 KiB, 2 passes, 1 lane, 32-byte tag. Returns the
// library's reason on failure.
std::optional<std::string> argon2id(std::string_view secret, std::span<const uint8_t, kSaltSize> salt, SecretKey& out);

// AES-256-GCM without associated data, in place. seal writes the tag; open
// checks it and, when it does not verify, wipes `data` and returns false.
// seal returns the library's reason on failure.
std::optional<std::string> aes256gcm_seal(std::span<const uint8_t, kKeySize> key,
                                          std::span<const uint8_t, kNonceSize> nonce, std::span<uint8_t> data,
                                          std::span<uint8_t, kTagSize> tag);
bool aes256gcm_open(std::span<const uint8_t, kKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
                    std::span<uint8_t> data, std::span<const uint8_t, kTagSize> tag);

struct CompressError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Appends one zstd frame (level 3, library defaults otherwise) of `input`
// to `out`, driven as a stream through a 32 KiB output buffer.
void zstd_compress_frame(std::string_view input, std::string& out);

struct DecompressError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Receives decompressed bytes in pieces, in order.
using ChunkSink = std::function<void(std::string_view)>;
// Decodes consecutive zstd frames until the input is used up. Throws
// DecompressError with the reason when a frame is cut short or invalid, or
// when the output passes `max_output` bytes.
void zstd_decompress_stream(std::span<const uint8_t> input, uint64_t max_output, const ChunkSink& sink);

// Where UTF-8 decoding of a text first fails: the byte index and, for an
// invalid sequence, its length (0 when the text ends inside a sequence).
struct Utf8Fault {
  size_t index;
  size_t length;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view text);
std::string describe(const Utf8Fault& fault);

// Checks UTF-8 over text that arrives in pieces. A piece may end inside a
// sequence; the sequence is completed by the next piece.
class Utf8Checker {
 public:
  void feed(std::string_view piece);
  // The first fault of the whole text fed so far, once the text is complete.
  std::optional<Utf8Fault> finish();

 private:
  // Checks text[0, cut); a fault there is described from the whole text.
  void check(std::string_view text, size_t cut, size_t base);
  std::string carry_;
  size_t consumed_ = 0;
  std::optional<Utf8Fault> fault_;
};

// Strips leading and trailing characters with the Unicode White_Space property.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace bx::zorv

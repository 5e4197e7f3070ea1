#pragma once
// The project container (.zorv): a 35-byte header (magic, version, flags,
// salt, nonce), then the zstd-compressed document sealed with AES-256-GCM,
// then the 16-byte tag. Every operation is stateless; failures throw
// ContainerError whose text is the whole answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zorv_crypto/primitives.h"

namespace bx::zorv {

inline constexpr size_t kHeaderSize = 35;
inline constexpr size_t kMinSealedSize = kHeaderSize + kTagSize;  // 51
inline constexpr size_t kSaltOffset = 7;
inline constexpr size_t kNonceOffset = 23;
// The cipher refuses longer compressed documents.
inline constexpr uint64_t kMaxCompressedSize = uint64_t{1} << 36;
// Longer files are refused before decrypting.
inline constexpr uint64_t kMaxFileSize = kMaxCompressedSize + 67;
// Opening refuses documents that inflate past this many bytes.
inline constexpr uint64_t kMaxDocumentSize = uint64_t{4} << 30;

inline constexpr std::string_view kContainerPrefix{"ZORV\x01\x00", 6};

namespace msg {
inline constexpr std::string_view not_a_container = "Not a valid Brindlex (.zorv) binary container";
inline constexpr std::string_view bad_flags = "Invalid .zorv container security flags";
inline constexpr std::string_view password_required = "Password is required for L2 protected .zorv file";
inline constexpr std::string_view owner_key_required = "Owner key is required for L3 protected .zorv file";
inline constexpr std::string_view decryption_failed =
    "Decryption failed: wrong password, wrong owner key, or the .zorv file has been tampered with";
}  // namespace msg

struct ContainerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class SecurityLevel : uint8_t { l1 = 0x01, l2 = 0x02, l3 = 0x04 };
inline constexpr uint8_t kArchiveFlag = 0x08;

std::string_view level_name(SecurityLevel level);
// "l1", "l2" or "l3" exactly; anything else throws "Unsupported security level: {}".
SecurityLevel parse_level(std::string_view text);

struct ContainerInfo {
  SecurityLevel security_level = SecurityLevel::l1;
  bool is_archive = false;
  bool operator==(const ContainerInfo&) const = default;
};

// The fixed key material of level-l1 files, chosen when the program is built.
std::string_view level1_label();

ContainerInfo parse_container_header(std::span<const uint8_t> file);

SecretKey derive_container_key(std::string_view level, std::span<const uint8_t, kSaltSize> salt,
                               const std::optional<std::string>& password, const std::optional<std::string>& owner_key);

struct SealInput {
  std::string_view document;
  std::string_view level;
  bool is_archive = false;
  const std::optional<std::string>& password;
  const std::optional<std::string>& owner_key;
};

// The complete file image, salt and nonce drawn from `random`.
std::string seal_container(const SealInput& in, const RandomFill& random = secure_random);
// The same with a given salt and nonce (deterministic; for known files).
std::string seal_container_with(const SealInput& in, std::span<const uint8_t, kSaltSize> salt,
                                std::span<const uint8_t, kNonceSize> nonce);

struct OpenInput {
  const std::optional<std::string>& password;
  const std::optional<std::string>& owner_key;
  uint64_t max_document = kMaxDocumentSize;
  // Told the document's size before the first piece when the frame records
  // it: the frame's own claim, to be bounded with trusted_document_size.
  std::function<void(uint64_t)> size_hint = {};
};

// A frame may declare any size, and level-l1 files anyone can make, so room
// for a document is reserved up front only up to this many times its
// compressed bytes (project documents compress about tenfold); past that the
// buffer grows as the document arrives.
inline constexpr uint64_t kTrustedInflation = 64;
// The room to reserve for a document whose frame declares `declared` bytes,
// opened from a file of `file_size` bytes.
uint64_t trusted_document_size(uint64_t declared, size_t file_size);

// Opens a container, decrypting in place in `file`. The document reaches
// `sink` in pieces as it is decompressed; it counts only when the call
// returns (a later piece may still end in a decompression or UTF-8 error).
ContainerInfo open_container(std::span<uint8_t> file, const OpenInput& in, const ChunkSink& sink);

struct OpenedContainer {
  std::string document;
  ContainerInfo info;
};
OpenedContainer open_container(std::span<uint8_t> file, const OpenInput& in);

}  // namespace bx::zorv

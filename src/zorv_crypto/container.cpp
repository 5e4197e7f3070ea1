/*
 * Seals documents into container files and opens them again, the two directions mirroring each
 * other. Both turn a level, the salt and the caller's password or owner key into a cipher key
 * through derive_for. Sealing compresses behind a freshly written header and then encrypts that
 * part in place; opening reads the header, decrypts in place once the tag matches, and streams the
 * decompressed text to a sink while checking its UTF-8. No state is kept between calls, and
 * failures of the steps are turned into ContainerError texts.
 */
#include "zorv_crypto/container.h"

#include <fmt/format.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>

#ifndef BX_LEVEL1_LABEL
#error "BX_LEVEL1_LABEL must be defined by the build (LEVEL1_LABEL cache variable)"
#endif
// sizeof counts the terminating null, hence the minus one. The label goes into the l1 key, so a
// build with a different label cannot open l1 files sealed by this one.
static_assert(sizeof(BX_LEVEL1_LABEL) - 1 == 34, "LEVEL1_LABEL is 34 ASCII characters");

namespace bx::zorv {

std::string_view level1_label() { return BX_LEVEL1_LABEL; }

std::string_view level_name(SecurityLevel level) {
  switch (level) {
    case SecurityLevel::l1:
      return "l1";
    case SecurityLevel::l2:
      return "l2";
    case SecurityLevel::l3:
      return "l3";
  }
  return "l1";
}

SecurityLevel parse_level(std::string_view text) {
  if (text == "l1") return SecurityLevel::l1;
  if (text == "l2") return SecurityLevel::l2;
  if (text == "l3") return SecurityLevel::l3;
  throw ContainerError(fmt::format("Unsupported security level: {}", text));
}

// The size test comes first so that the prefix comparison and the flags byte stay within the span.
// Only the first 35 bytes matter here, so a header without its body parses too.
ContainerInfo parse_container_header(std::span<const uint8_t> file) {
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kContainerPrefix.data(), kContainerPrefix.size()) != 0)
    throw ContainerError(std::string(msg::not_a_container));
  // For example, 0x0A is 0x02 with 0x08 and reads as an l2 archive; 0x08 alone names no level and
  // is refused. The upper four bits are ignored.
  const uint8_t flags = file[6];
  ContainerInfo info;
  // Highest level bit wins, so combinations no writer makes still read one way.
  if (flags & 0x04)
    info.security_level = SecurityLevel::l3;
  else if (flags & 0x02)
    info.security_level = SecurityLevel::l2;
  else if (flags & 0x01)
    info.security_level = SecurityLevel::l1;
  else
    throw ContainerError(std::string(msg::bad_flags));
  info.is_archive = (flags & kArchiveFlag) != 0;
  return info;
}

namespace {

// Each level looks only at its own secret: l1 at neither, l2 at the password, l3 at the owner key.
// A missing one throws before the costly Argon2id run.
SecretKey derive_for(SecurityLevel level, std::span<const uint8_t, kSaltSize> salt,
                     const std::optional<std::string>& password, const std::optional<std::string>& owner_key) {
  SecretKey key;
  switch (level) {
    case SecurityLevel::l1: {
      const std::string_view label = level1_label();
      std::string material;
      material.reserve(label.size() + salt.size());
      material.append(label);
      material.append(reinterpret_cast<const char*>(salt.data()), salt.size());
      // Hashes the 34 label bytes followed by the 16 salt bytes; changing that order would change
      // the key of every l1 file.
      const auto digest = sha256({reinterpret_cast<const uint8_t*>(material.data()), material.size()});
      std::memcpy(key.bytes().data(), digest.data(), kKeySize);
      return key;
    }
    case SecurityLevel::l2: {
      // Used exactly as typed: surrounding spaces are part of the password.
      if (!password || password->empty()) throw ContainerError(std::string(msg::password_required));
      if (auto err = argon2id(*password, salt, key))
        throw ContainerError(fmt::format("Argon2id key derivation failed: {}", *err));
      return key;
    }
    case SecurityLevel::l3: {
      // Unlike the password, the owner key loses its surrounding white space, so one made of
      // spaces counts as missing. Sealing and opening both trim here and therefore agree on the
      // key.
      const std::string_view trimmed = owner_key ? trim_unicode_white_space(*owner_key) : std::string_view{};
      if (trimmed.empty()) throw ContainerError(std::string(msg::owner_key_required));
      if (auto err = argon2id(trimmed, salt, key))
        throw ContainerError(fmt::format("Owner key derivation failed: {}", *err));
      return key;
    }
  }
  throw ContainerError(std::string(msg::bad_flags));
}

}  // namespace

SecretKey derive_container_key(std::string_view level, std::span<const uint8_t, kSaltSize> salt,
                               const std::optional<std::string>& password,
                               const std::optional<std::string>& owner_key) {
  return derive_for(parse_level(level), salt, password, owner_key);
}

namespace {

std::string seal_checked(SecurityLevel level, const SealInput& in, std::span<const uint8_t, kSaltSize> salt,
                         std::span<const uint8_t, kNonceSize> nonce) {
  // Derived first, so a missing password or owner key fails before a large document is compressed.
  SecretKey key = derive_for(level, salt, in.password, in.owner_key);

  // The worst-case frame size; reserving it with the header and tag lets the appends below run
  // without moving the buffer.
  const size_t bound = ZSTD_compressBound(in.document.size());
  if (ZSTD_isError(bound)) throw ContainerError(fmt::format("zstd compression failed: {}", ZSTD_getErrorName(bound)));
  std::string file;
  // Only the pages the frame really fills get touched.
  file.reserve(kMinSealedSize + bound);
  file.append(kContainerPrefix);
  // This byte lands at offset 6, which puts the salt at 7, the nonce at 23 and the frame at 35.
  // The opening code reads those fixed offsets, so the order of these appends is the file format.
  file.push_back(static_cast<char>(static_cast<uint8_t>(level) | (in.is_archive ? kArchiveFlag : 0)));
  file.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  file.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  try {
    zstd_compress_frame(in.document, file);
  } catch (const CompressError& e) {
    throw ContainerError(fmt::format("zstd compression failed: {}", e.what()));
  }

  const size_t n = file.size() - kHeaderSize;
  if (n > kMaxCompressedSize)
    throw ContainerError(
        fmt::format("AES-256-GCM encryption failed: plaintext is longer than {} bytes", kMaxCompressedSize));
  file.append(kTagSize, '\0');
  // Taken after the tag's room is appended, since an append may move the buffer. The n frame bytes
  // are encrypted over themselves and the tag is written right behind them.
  auto* base = reinterpret_cast<uint8_t*>(file.data());
  if (auto err = aes256gcm_seal(key.bytes(), nonce, {base + kHeaderSize, n},
                                std::span<uint8_t, kTagSize>(base + kHeaderSize + n, kTagSize)))
    throw ContainerError(fmt::format("AES-256-GCM encryption failed: {}", *err));
  return file;
}

}  // namespace

std::string seal_container(const SealInput& in, const RandomFill& random) {
  const SecurityLevel level = parse_level(in.level);
  // Drawn anew for every file, because AES-GCM loses its protection when a nonce is used twice
  // with the same key.
  std::array<uint8_t, kSaltSize + kNonceSize> fresh{};
  random(std::span<uint8_t>(fresh.data(), kSaltSize));
  random(std::span<uint8_t>(fresh.data() + kSaltSize, kNonceSize));
  return seal_checked(level, in, std::span<const uint8_t, kSaltSize>(fresh.data(), kSaltSize),
                      std::span<const uint8_t, kNonceSize>(fresh.data() + kSaltSize, kNonceSize));
}

// Here the caller answers for the salt and nonce: repeating a pair with the same secret would
// encrypt two documents under one key and nonce.
std::string seal_container_with(const SealInput& in, std::span<const uint8_t, kSaltSize> salt,
                                std::span<const uint8_t, kNonceSize> nonce) {
  return seal_checked(parse_level(in.level), in, salt, nonce);
}

ContainerInfo open_container(std::span<uint8_t> file, const OpenInput& in, const ChunkSink& sink) {
  const ContainerInfo info = parse_container_header(file);
  // The header check above guarantees 35 bytes, exactly where the nonce ends, so both views are in
  // range.
  const std::span<const uint8_t, kSaltSize> salt(file.data() + kSaltOffset, kSaltSize);
  const std::span<const uint8_t, kNonceSize> nonce(file.data() + kNonceOffset, kNonceSize);
  SecretKey key = derive_for(info.security_level, salt, in.password, in.owner_key);

  // Has to come before the subtraction, which would wrap around for files under 51 bytes. With
  // 1000 bytes, n is 949 and the tag starts at 984.
  if (file.size() < kMinSealedSize || file.size() > kMaxFileSize)
    throw ContainerError(std::string(msg::decryption_failed));
  const size_t n = file.size() - kMinSealedSize;
  const std::span<uint8_t> body(file.data() + kHeaderSize, n);
  const std::span<const uint8_t, kTagSize> tag(file.data() + kHeaderSize + n, kTagSize);
  // Decrypts over the caller's buffer, so the same bytes cannot be opened a second time. A wrong
  // secret and altered data both show up only as a tag mismatch, which is why they share one text.
  if (!aes256gcm_open(key.bytes(), nonce, body, tag)) throw ContainerError(std::string(msg::decryption_failed));

  Utf8Checker utf8;
  try {
    // Skipped when the frame states no size, an unreadable one or one above the limit;
    // decompression then enforces max_document by itself. It runs inside the try so that a failed
    // reservation is reported as out of memory.
    if (in.size_hint) {
      const unsigned long long size = ZSTD_getFrameContentSize(body.data(), body.size());
      if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size <= in.max_document)
        in.size_hint(size);
    }
    zstd_decompress_stream(body, in.max_document, [&](std::string_view piece) {
      // One checker follows the whole stream and gives its verdict in finish(), after the sink has
      // already received the pieces.
      utf8.feed(piece);
      sink(piece);
    });
  } catch (const DecompressError& e) {
    throw ContainerError(fmt::format("zstd decompression failed: {}", e.what()));
  } catch (const std::bad_alloc&) {
    throw ContainerError("zstd decompression failed: out of memory");
  }
  if (auto fault = utf8.finish()) throw ContainerError(fmt::format("Invalid UTF-8 payload: {}", describe(*fault)));
  return info;
}

// A 1051-byte file holds 1000 compressed bytes and so allows 64,000: a declared 1,000,000 is cut
// to that, a declared 10,000 stays. Files of 51 bytes or fewer get 0.
uint64_t trusted_document_size(uint64_t declared, size_t file_size) {
  const uint64_t compressed = file_size > kMinSealedSize ? file_size - kMinSealedSize : 0;
  return std::min(declared, compressed * kTrustedInflation);
}

OpenedContainer open_container(std::span<uint8_t> file, const OpenInput& in) {
  OpenedContainer out;
  // Holds references to the caller's secrets, out and file, so it must not outlive this call. If
  // opening throws, the partly filled document is discarded with out.
  const OpenInput hinted{in.password, in.owner_key, in.max_document,
                         [&](uint64_t size) { out.document.reserve(trusted_document_size(size, file.size())); }};
  out.info = open_container(file, hinted, [&](std::string_view piece) { out.document.append(piece); });
  return out;
}

}  // namespace bx::zorv

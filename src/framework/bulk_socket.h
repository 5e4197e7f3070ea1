#pragma once
// Whole-buffer reads and writes on the channel's socket, for both ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

#include "framework/bulk_protocol.h"

namespace bx::fw::bulk {

// False on end of stream or any error before `n` bytes arrived.
inline bool read_exact(int fd, void* to, size_t n) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Reads and throws away `n` bytes.
inline bool skip(int fd, size_t n) {
  char scratch[64 * 1024];
  while (n > 0) {
    size_t step = n < sizeof scratch ? n : sizeof scratch;
    if (!read_exact(fd, scratch, step)) return false;
    n -= step;
  }
  return true;
}

inline bool write_all(int fd, const void* from, size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Nothing at end of stream or for a header that does not decode.
inline std::optional<Header> read_header(int fd) {
  std::array<uint8_t, kHeaderSize> raw{};
  if (!read_exact(fd, raw.data(), raw.size())) return std::nullopt;
  return decode(raw);
}

inline bool write_frame(int fd, const Header& h, const void* body = nullptr, size_t body_size = 0) {
  auto raw = encode(h);
  return write_all(fd, raw.data(), raw.size()) && write_all(fd, body, body_size);
}

}  // namespace bx::fw::bulk

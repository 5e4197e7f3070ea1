#pragma once
// Frames of the private channel between our web-process extension and the
// core: a fixed little-endian header, then the command name (calls only),
// then the body. Shared by both ends, which are built from the same sources;
// no platform headers here.
//
//   extension → core: hello (token), attach (a page got the bridge), call
//                     (name; the argument text follows as data frames, then
//                     the call's attachments, one bytes frame each, until
//                     end), data, bytes, end
//   core → extension: welcome (hello accepted), answer (JSON text or error)
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace bx::fw::bulk {

// Bumped whenever a frame changes; the core hands its own to the extension,
// which stays out of the way when they differ.
inline constexpr uint32_t kProtocolVersion = 2;
inline constexpr uint32_t kMagic = 0x31585842;  // "BXX1"
inline constexpr size_t kHeaderSize = 36;
inline constexpr size_t kMaxName = 4096;
// A call announces how much room its argument text can need at most (it is
// encoded while it is sent); the core reserves that much address space.
inline constexpr uint64_t kMaxBody = uint64_t{16} << 30;
// Attachments of one call: at most this many, together at most kMaxBody bytes.
inline constexpr size_t kMaxAttachments = 65536;

enum class Kind : uint8_t { hello = 1, welcome, attach, call, data, end, answer, bytes };

inline constexpr uint8_t kFlagBytes = 1;  // call: the page wants the answer's bytes
inline constexpr uint8_t kFlagOk = 2;     // answer: resolved; otherwise the body is the error text
inline constexpr uint8_t kFlagAbort = 4;  // end: the page went away; drop the call

struct Header {
  Kind kind = Kind::hello;
  uint8_t flags = 0;
  uint16_t name_length = 0;  // call only
  uint64_t page = 0;         // the web page's id (the core's view page id)
  uint64_t call = 0;         // the page's own call number; hello: the protocol version
  uint64_t length = 0;       // body bytes; call: the argument text's upper bound
};

namespace detail {
inline void put(uint8_t* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t get(const uint8_t* at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{at[i]} << (8 * i);
  return v;
}
}  // namespace detail

inline std::array<uint8_t, kHeaderSize> encode(const Header& h) {
  std::array<uint8_t, kHeaderSize> out{};
  detail::put(out.data(), kMagic, 4);
  out[4] = static_cast<uint8_t>(h.kind);
  out[5] = h.flags;
  detail::put(out.data() + 6, h.name_length, 2);
  detail::put(out.data() + 8, 0, 4);  // reserved
  detail::put(out.data() + 12, h.page, 8);
  detail::put(out.data() + 20, h.call, 8);
  detail::put(out.data() + 28, h.length, 8);
  return out;
}

// Nothing for anything either end would never send: another magic, an
// unknown kind or flag, the reserved word set, a name on anything but a
// call, or sizes over the limits.
inline std::optional<Header> decode(std::span<const uint8_t, kHeaderSize> in) {
  if (detail::get(in.data(), 4) != kMagic || detail::get(in.data() + 8, 4) != 0) return std::nullopt;
  Header h;
  uint8_t kind = in[4];
  if (kind < static_cast<uint8_t>(Kind::hello) || kind > static_cast<uint8_t>(Kind::bytes)) return std::nullopt;
  h.kind = static_cast<Kind>(kind);
  h.flags = in[5];
  h.name_length = static_cast<uint16_t>(detail::get(in.data() + 6, 2));
  h.page = detail::get(in.data() + 12, 8);
  h.call = detail::get(in.data() + 20, 8);
  h.length = detail::get(in.data() + 28, 8);
  uint8_t allowed = h.kind == Kind::call     ? kFlagBytes
                    : h.kind == Kind::answer ? kFlagOk
                    : h.kind == Kind::end    ? kFlagAbort
                                             : 0;
  if ((h.flags & ~allowed) != 0) return std::nullopt;
  if (h.name_length > (h.kind == Kind::call ? kMaxName : 0)) return std::nullopt;
  if (h.length > kMaxBody) return std::nullopt;
  if ((h.kind == Kind::welcome || h.kind == Kind::attach || h.kind == Kind::end) && h.length != 0) return std::nullopt;
  return h;
}

}  // namespace bx::fw::bulk

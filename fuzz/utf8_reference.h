#pragma once
// A table-driven UTF-8 reader written apart from the container's own, so the
// harnesses can compare the two rather than trust either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bx::fuzz {

struct Fault {
  size_t index;
  size_t length;  // bytes of valid prefix before the bad byte, at least 1; 0 when the text ends inside
  bool operator==(const Fault&) const = default;
};

struct Sequence {
  size_t width = 0;  // 0: no well-formed sequence starts here
  char32_t code = 0;
};

namespace detail {
// Second-byte range and count of continuation bytes, by lead byte (Unicode table 3-7).
struct Lead {
  uint8_t lo, hi, tail;
};
constexpr std::optional<Lead> lead(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return Lead{0x80, 0xBF, 1};
  if (b == 0xE0) return Lead{0xA0, 0xBF, 2};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return Lead{0x80, 0xBF, 2};
  if (b == 0xED) return Lead{0x80, 0x9F, 2};
  if (b == 0xF0) return Lead{0x90, 0xBF, 3};
  if (b >= 0xF1 && b <= 0xF3) return Lead{0x80, 0xBF, 3};
  if (b == 0xF4) return Lead{0x80, 0x8F, 3};
  return std::nullopt;
}
}  // namespace detail

// The sequence at s[i]; when it is not well-formed, `fault` says why.
inline Sequence read_at(std::string_view s, size_t i, std::optional<Fault>* fault = nullptr) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return {1, b};
  const auto l = detail::lead(b);
  if (!l) {
    if (fault) *fault = Fault{i, 1};
    return {};
  }
  char32_t c = b & (0x3F >> l->tail);
  uint8_t lo = l->lo, hi = l->hi;
  for (size_t k = 1; k <= l->tail; ++k) {
    if (i + k >= s.size()) {
      if (fault) *fault = Fault{i, 0};
      return {};
    }
    const auto t = static_cast<uint8_t>(s[i + k]);
    if (t < lo || t > hi) {
      if (fault) *fault = Fault{i, k};
      return {};
    }
    c = (c << 6) | (t & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {size_t{l->tail} + 1, c};
}

inline std::optional<Fault> first_fault(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    std::optional<Fault> f;
    const Sequence q = read_at(s, i, &f);
    if (q.width == 0) return f;
    i += q.width;
  }
  return std::nullopt;
}

// White_Space property, Unicode 15 PropList.txt.
constexpr bool white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace bx::fuzz

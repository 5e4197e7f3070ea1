#pragma once
// Thumbnails as data URLs, through the shared on-disk cache.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.h"

namespace bx::assets {

inline constexpr uint32_t THUMBNAIL_MAX_WIDTH = 240;
inline constexpr std::string_view kThumbCacheFolder = "brindlex-thumb-cache";

// A failure whose text is the whole answer.
struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The thumbnail's size for an image of this size: its own up to 240 wide,
// else 240 wide (as a rule) keeping the aspect.
img::Size thumbnail_size(img::Size image);

// TMPDIR when set, else /tmp; then the cache folder.
std::string thumbnail_cache_dir();
// 64 hex digits of SHA-256 over the path as text (invalid UTF-8 replaced)
// and the time (8 bytes, least significant first), then ".webp".
std::string thumbnail_cache_name(std::string_view path, uint64_t mtime_ms);

// The cache folder, opened once for many lookups. It is private to this user:
// a folder that is a link or someone else's is not used at all.
class ThumbCache {
 public:
  static ThumbCache open();
  ThumbCache() = default;
  ThumbCache(ThumbCache&& o) noexcept : dirfd_(std::exchange(o.dirfd_, -1)) {}
  ThumbCache& operator=(ThumbCache&& o) noexcept;
  ~ThumbCache();

  bool usable() const { return dirfd_ >= 0; }
  // The cached bytes when the file is there and is a whole lossless WebP
  // thumbnail; anything else is made again.
  std::optional<std::vector<uint8_t>> read(const std::string& name) const;
  // Written under a temporary name and renamed, never through a link;
  // failures only mean there is no cache entry.
  void write(const std::string& name, std::span<const uint8_t> bytes) const;

 private:
  int dirfd_ = -1;
};

// "data:image/webp;base64,…" (cached) or "data:image/png;base64,…" (too tall
// for WebP, not cached). Throws AssetError: "Failed opening image: {}",
// "Thumbnail encode error: {}".
std::string thumbnail_data_url(const std::string& path, uint64_t mtime_ms);
std::string thumbnail_data_url(const ThumbCache& cache, const std::string& path, uint64_t mtime_ms);

// Whole file; throws std::system_error.
std::vector<uint8_t> read_whole_file(const std::string& path);

}  // namespace bx::assets

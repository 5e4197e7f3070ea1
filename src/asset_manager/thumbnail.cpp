/*
 * Turns an image file into a thumbnail data URL, keeping lossless WebP results in a per-user
 * folder. The path and modification time are hashed into a cache name; a valid entry is returned
 * at once, otherwise the file is read, decoded at reduced size, encoded, stored and returned.
 * Trouble with the cache folder or an entry counts as a miss, while read and decode failures reach
 * the caller as AssetError. An edited file gets a new name through its new time, so old entries
 * need no invalidation.
 */
#include "asset_manager/thumbnail.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/base64.h"
#include "common/text.h"

namespace bx::assets {
namespace {

// Lossless WebP of at most 240 × 16383 RGBA stays far below this.
constexpr off_t kMaxCacheFile = 32 << 20;

// Closes its descriptor on every way out of a scope; release() hands the descriptor on and leaves
// -1, so it is not closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads to end of file whatever the expected size, since a file can grow meanwhile. Callers that
// know the size pass it plus 1: for 100 bytes the buffer is 101, the next read has one free byte
// and returns 0, and no growth is needed. On false, errno is still that of the read.
bool read_all(int fd, std::vector<uint8_t>& out, size_t expected) {
  out.resize(expected);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() + std::max<size_t>(out.size() / 2, 4096));
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// A cached thumbnail is served only when it is whole: one RIFF container
// holding exactly one lossless bitstream, as our encoder writes it, with
// every length matching the file. A file cut short by a crash or a full
// disk, or anything not written by us, fails and is made again. (Decoding
// every entry to check it would cost most of a warm scan's time.)
bool complete_thumbnail(std::span<const uint8_t> b) {
  if (b.size() < 25 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WEBPVP8L", 8) != 0)
    return false;
  const uint64_t riff = le32(b, 4), chunk = le32(b, 16);
  // RIFF sizes leave out the first 8 bytes, and an odd chunk is padded by one byte: a chunk of 31
  // makes a file of 20 + 31 + 1 = 52 bytes with a RIFF size of 44.
  if (riff + 8 != b.size() || 20 + chunk + (chunk & 1) != b.size() || b[20] != 0x2f) return false;
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK) return false;
  return f.format == 2 && !f.has_animation && f.width > 0 && f.height > 0 &&
         f.width <= static_cast<int>(THUMBNAIL_MAX_WIDTH);
}

std::string data_url(std::string_view mime, std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(mime.size() + 13 + (bytes.size() + 2) / 3 * 4);
  out += "data:";
  out += mime;
  out += ";base64,";
  append_base64(out, bytes);
  return out;
}

// Results are ignored: an existing parent fails harmlessly, and a missing one shows up when the
// cache folder is opened.
void make_parents(const std::string& dir) {
  // Missing parents as any folder would be made; only the cache folder itself is private.
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0777);
}

}  // namespace

img::Size thumbnail_size(img::Size image) {
  if (image.width <= THUMBNAIL_MAX_WIDTH) return image;
  const double w = image.width, h = image.height;
  // Rounding the height first can narrow the width: 4000 × 3000 gives 180 and so 240 × 180, but
  // 1000 × 6 gives a height of 1 from 1.44, a factor of 1/6 and so 167 × 1. The lower bound of 1
  // keeps a very flat image from vanishing.
  const double target_h = std::max(1.0, std::round(THUMBNAIL_MAX_WIDTH / w * h));
  const double factor = std::min(THUMBNAIL_MAX_WIDTH / w, target_h / h);
  const auto side = [&](double s) { return static_cast<uint32_t>(std::max(1.0, std::round(s * factor))); };
  return {side(w), side(h)};
}

std::string thumbnail_cache_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + std::string(kThumbCacheFolder);
}

std::string thumbnail_cache_name(std::string_view path, uint64_t mtime_ms) {
  const std::string path_text = lossy_utf8(path);
  uint8_t le[8];
  // The fixed byte order makes the name independent of the machine: 258 is hashed as 2, 1 and six
  // zeros.
  for (int k = 0; k < 8; ++k) le[k] = static_cast<uint8_t>(mtime_ms >> (8 * k));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Fetched once: the implicit fetch behind EVP_sha256() takes a process-wide
  // lock on every call, which the scan's threads then queue on.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* ctx = sha256 ? EVP_MD_CTX_new() : nullptr;
  const bool ok = ctx && EVP_DigestInit_ex(ctx, sha256, nullptr) &&
                  EVP_DigestUpdate(ctx, path_text.data(), path_text.size()) && EVP_DigestUpdate(ctx, le, sizeof le) &&
                  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  if (!ok || len != 32) throw AssetError("SHA-256 is unavailable");
  static constexpr char hex[] = "0123456789abcdef";
  std::string name;
  name.reserve(69);
  for (unsigned k = 0; k < len; ++k) {
    name += hex[digest[k] >> 4];
    name += hex[digest[k] & 15];
  }
  name += ".webp";
  return name;
}

ThumbCache ThumbCache::open() {
  ThumbCache cache;
  const std::string dir = thumbnail_cache_dir();
  make_parents(dir);
  ::mkdir(dir.c_str(), 0700);
  // The checks below use the open descriptor, not the path, so they hold for the very folder used
  // later even if the name is pointed elsewhere.
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return cache;  // missing, not a folder, or a link
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return cache;
  // A folder of ours that grants group or others anything is tightened to 0700, or left unused if
  // that fails.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return cache;
  cache.dirfd_ = fd.release();
  return cache;
}

ThumbCache& ThumbCache::operator=(ThumbCache&& o) noexcept {
  // Without this test, self-assignment would close the descriptor it is about to keep.
  if (this != &o) {
    if (dirfd_ >= 0) ::close(dirfd_);
    dirfd_ = std::exchange(o.dirfd_, -1);
  }
  return *this;
}

ThumbCache::~ThumbCache() {
  if (dirfd_ >= 0) ::close(dirfd_);
}

std::optional<std::vector<uint8_t>> ThumbCache::read(const std::string& name) const {
  if (dirfd_ < 0) return std::nullopt;
  // O_NONBLOCK keeps a FIFO under this name from blocking the open; the regular-file test then
  // rejects it.
  Fd fd(::openat(dirfd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > kMaxCacheFile)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!read_all(fd.get(), bytes, static_cast<size_t>(st.st_size) + 1)) return std::nullopt;
  if (!complete_thumbnail(bytes)) return std::nullopt;
  return bytes;
}

void ThumbCache::write(const std::string& name, std::span<const uint8_t> bytes) const {
  if (dirfd_ < 0) return;
  static std::atomic<uint64_t> counter{0};
  // Process id and counter keep concurrent writers of the same entry apart, and O_EXCL refuses a
  // leftover.
  const std::string tmp = fmt::format(".{}.{}-{}.tmp", name, ::getpid(), counter.fetch_add(1));
  Fd fd(::openat(dirfd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts before the rename.
  // The rename replaces the entry in one step: readers see the old file or the whole new one.
  if (::close(fd.release()) != 0) ok = false;
  if (!ok || ::renameat(dirfd_, tmp.c_str(), dirfd_, name.c_str()) != 0) ::unlinkat(dirfd_, tmp.c_str(), 0);
}

std::vector<uint8_t> read_whole_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw std::system_error(errno, std::generic_category());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw std::system_error(errno, std::generic_category());
  // Opening a folder read-only succeeds, so it is refused here with the error a read would give.
  if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category());
  std::vector<uint8_t> bytes;
  // st_size says nothing useful for a pipe or device, so those start with 64 KiB and grow.
  if (!read_all(fd.get(), bytes, S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536))
    throw std::system_error(errno, std::generic_category());
  return bytes;
}

std::string thumbnail_data_url(const std::string& path, uint64_t mtime_ms) {
  return thumbnail_data_url(ThumbCache::open(), path, mtime_ms);
}

std::string thumbnail_data_url(const ThumbCache& cache, const std::string& path, uint64_t mtime_ms) {
  const std::string name = thumbnail_cache_name(path, mtime_ms);
  if (auto cached = cache.read(name)) return data_url("image/webp", *cached);

  img::Image thumb;
  try {
    std::vector<uint8_t> bytes = read_whole_file(path);
    const auto format = img::format_from_extension(path);
    if (!format) throw img::ImageError("the image format could not be determined from the file name");
    thumb = img::decode_resized(bytes, *format, thumbnail_size);
  } catch (const std::system_error& e) {
    throw AssetError(fmt::format("Failed opening image: {}", e.code().message()));
  } catch (const img::ImageError& e) {
    throw AssetError(fmt::format("Failed opening image: {}", e.what()));
  }
  try {
    // The outcome of the cache write is not looked at; the URL is built from the bytes in memory.
    const std::vector<uint8_t> webp = img::encode_webp_lossless(thumb);
    cache.write(name, webp);
    return data_url("image/webp", webp);
  } catch (const img::ImageError&) {
    // Too tall for WebP: a PNG, which is not cached.
  }
  try {
    return data_url("image/png", img::encode_png(thumb, img::PngCompression::fast));
  } catch (const img::ImageError& e) {
    throw AssetError(fmt::format("Thumbnail encode error: {}", e.what()));
  }
}

}  // namespace bx::assets

// Asset scan benchmark.
//   bench_assets generate <dir>  writes the corpora: <dir>/cold (300 JPEGs
//                                4000×6000, 50 PNGs 2500×3500, 20 WebPs
//                                3000×4000, 10 BMPs 2000×3000) and
//                                <dir>/warm (10,000 small PNGs)
//   bench_assets scan <root>     one scan as the command runs it; prints
//                                seconds, entries, answer bytes, peak RSS
#include <fmt/format.h>
#include <sys/resource.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "asset_manager/commands.h"
#include "asset_manager/scan.h"
#include "imaging/image.h"

namespace {

namespace fs = std::filesystem;
using bx::img::Image;

// Xorshift generator with 64 bits of state, of which next() returns the low 32. A zero state would
// yield zeros forever, so callers add a non-zero constant to the seed: seed 0 starts at 1 in photo
// and at 7 in art. The same seed gives the same picture, whichever thread draws it.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s);
  }
};

// Photograph-like: smooth gradients, a few shapes, fine grain.
Image photo(uint32_t w, uint32_t h, uint64_t seed) {
  Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  Rng rng{seed * 2654435761u + 1};
  // The centre lies inside the picture and the radius is at least w/4 and below w/2: 1000 to 1999
  // for w = 4000. A width under 4 would divide by zero here.
  const uint32_t cx = rng.next() % w, cy = rng.next() % h, rad = w / 4 + rng.next() % (w / 4);
  const uint8_t tint = static_cast<uint8_t>(rng.next());
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* p = &im.pixels[size_t{y} * w * 4];
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      // Widened to signed 64 bits because pixels left of or above the centre give negative
      // distances, which would wrap in uint32_t.
      const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
      const bool in = dx * dx + dy * dy < int64_t{rad} * rad;
      // One draw per pixel, from -8 to 8, shared by all three channels, so the grain changes
      // brightness more than hue.
      const int grain = static_cast<int>(rng.next() % 17) - 8;
      // The ramp runs from 0 to 254; with grain and the disc's 40 the sum can reach 302, hence the
      // clamp below.
      const int r = static_cast<int>(x * 255 / w) + grain + (in ? 40 : 0);
      const int g = static_cast<int>(y * 255 / h) + grain;
      const int b = tint + grain - (in ? 60 : 0);
      p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
      p[3] = 255;
    }
  }
  return im;
}

// Drawn art: flat tones, dark lines, a soft gradient band; compresses like inked pages.
Image art(uint32_t w, uint32_t h, uint64_t seed) {
  Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  Rng rng{seed * 40503u + 7};
  const uint32_t step = 40 + rng.next() % 80;
  const uint8_t tone = static_cast<uint8_t>(180 + rng.next() % 60);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* p = &im.pixels[size_t{y} * w * 4];
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      // Checkerboard of step-sized cells: an odd sum of column and row index takes the tone, an
      // even one near-white 250.
      uint8_t v = ((x / step + y / step) % 2) ? tone : 250;
      // Lines overwrite the cells: 3 pixels wide every step columns, 2 pixels high every step + 7
      // rows.
      if (x % step < 3 || y % (step + 7) < 2) v = 20;
      if (y > h / 3 && y < h / 2) v = static_cast<uint8_t>(v - (x * 60 / w));
      p[0] = v, p[1] = v, p[2] = static_cast<uint8_t>(v - 10), p[3] = 255;
    }
  }
  return im;
}

// The folder must already exist, since a stream creates files but not directories; generate makes
// the folders before any worker writes.
void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> lossy_webp(const Image& im) {
  uint8_t* out = nullptr;
  const size_t n = WebPEncodeRGBA(im.pixels.data(), static_cast<int>(im.width), static_cast<int>(im.height),
                                  static_cast<int>(im.width * 4), 85, &out);
  // Copied out because the encoder's buffer belongs to libwebp and has to go back through
  // WebPFree.
  std::vector<uint8_t> bytes(out, out + n);
  WebPFree(out);
  return bytes;
}

std::vector<uint8_t> bmp24(const Image& im) {
  // BMP rows are padded to a multiple of 4 bytes: width 2001 needs 6003 bytes and gets 6004, width
  // 2000 stays at 6000.
  const uint32_t stride = (im.width * 3 + 3) & ~3u;
  const uint32_t data = stride * im.height;
  // 14 bytes of file header plus 40 of info header come before the pixels. The vector starts
  // zeroed, which covers row padding and header fields not set below, such as compression (0 is
  // uncompressed).
  std::vector<uint8_t> b(54 + data);
  // Stores the low n bytes of v, lowest first, as BMP headers are little-endian.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, 54 + data, 4), put(10, 54, 4), put(14, 40, 4), put(18, im.width, 4), put(22, im.height, 4);
  put(26, 1, 2), put(28, 24, 2), put(34, data, 4);
  for (uint32_t y = 0; y < im.height; ++y) {
    // A positive height in the header means rows are stored bottom up, so output row 0 takes the
    // last picture row.
    const uint8_t* s = &im.pixels[size_t{im.height - 1 - y} * im.width * 4];
    uint8_t* d = &b[54 + size_t{y} * stride];
    for (uint32_t x = 0; x < im.width; ++x)
      d[3 * x] = s[4 * x + 2], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x];
  }
  return b;
}

// Calls f once for each index below n, in no fixed order and from several threads at once, so f
// must not change shared data unguarded. Returns only after all calls finish; an exception leaving
// f ends the process.
template <class F>
void parallel(size_t n, F f) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  // hardware_concurrency may report 0, so at least one thread is started.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back([&] {
      // The atomic increment hands each index to one thread, so slow and fast items balance
      // themselves.
      for (size_t k; (k = next.fetch_add(1)) < n;) f(k);
    });
  // The threads hold references to locals of this call, so they must end before it returns.
  for (auto& t : threads) t.join();
}

int generate(const fs::path& dir) {
  const fs::path cold = dir / "cold", warm = dir / "warm";
  for (const char* sub : {"jpeg", "png", "webp", "bmp"}) fs::create_directories(cold / sub);
  // One index range covers the four formats, and the index is both file number and seed: PNGs
  // start at page_300, WebPs at shot_350, BMPs at scan_370.
  parallel(380, [&](size_t k) {
    if (k < 300)
      return write(cold / "jpeg" / fmt::format("photo_{:03}.jpg", k), bx::img::encode_jpeg(photo(4000, 6000, k), 90));
    if (k < 350) return write(cold / "png" / fmt::format("page_{:03}.png", k), bx::img::encode_png(art(2500, 3500, k)));
    if (k < 370) return write(cold / "webp" / fmt::format("shot_{:03}.webp", k), lossy_webp(photo(3000, 4000, k)));
    write(cold / "bmp" / fmt::format("scan_{:03}.bmp", k), bmp24(photo(2000, 3000, k)));
  });
  // Finishes before the next call starts, so each folder exists when its first panel is written.
  parallel(100, [&](size_t d) { fs::create_directories(warm / fmt::format("folder_{:02}", d)); });
  parallel(10000, [&](size_t k) {
    // The remainder spreads panels evenly, 100 to a folder: panel_01234 lands in folder_34.
    write(warm / fmt::format("folder_{:02}", k % 100) / fmt::format("panel_{:05}.png", k),
          bx::img::encode_png(art(400, 600, k), bx::img::PngCompression::fast));
  });
  return 0;
}

int scan(const std::string& root) {
  const auto t0 = std::chrono::steady_clock::now();
  // The timed span covers both the scan and turning its result into JSON.
  const std::string json = bx::assets::asset_entries_json(bx::assets::run_asset_scan(root));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  size_t entries = 0;
  // Counts the key in the answer text, after the clock has stopped; this equals the entries as
  // long as each carries the key once.
  for (size_t i = json.find("\"relPath\""); i != std::string::npos; i = json.find("\"relPath\"", i + 1)) ++entries;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux reports ru_maxrss in KiB, so this prints MiB, the peak over the whole life of the
  // process.
  std::printf("seconds %.3f entries %zu answer_bytes %zu peak_rss_mib %.0f\n", secs, entries, json.size(),
              ru.ru_maxrss / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "generate") return generate(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "scan") return scan(argv[2]);
  std::fprintf(stderr, "usage: bench_assets generate <dir> | scan <root>\n");
  return 2;
}

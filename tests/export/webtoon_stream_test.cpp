// The streamed webtoon export: its slices against the ones composed from the
// fully decoded pages, the faults found before anything is written and those
// found only in the pixels, and writes that overlap without changing what
// each slice's name resolves to.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <random>

#include "exporter/webtoon.h"
#include "imaging/image.h"
#include "support.h"

namespace bx::test {
namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string imaging_fixture(const std::string& name) {
  return read_file(fs::path(BX_SOURCE_DIR) / "tests/imaging/fixtures" / name);
}

std::string text_of(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// Seeded pixels; with `translucent` every kind of alpha (0, 255 and between)
// appears, so that "over", the margins and the encoders all have work.
img::Image noise(uint32_t w, uint32_t h, uint32_t seed, bool translucent) {
  std::mt19937 rng(seed);
  img::Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < im.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) im.pixels[i + c] = static_cast<uint8_t>(rng());
    const uint32_t a = rng() % 4;
    im.pixels[i + 3] = !translucent ? 255 : a == 0 ? 0 : a == 1 ? 255 : static_cast<uint8_t>(rng());
  }
  return im;
}

// A page that compresses like a rendered one: a gradient with a little noise.
img::Image gradient(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  img::Image im{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &im.pixels[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x + (rng() & 3));
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  return im;
}

std::string png(const img::Image& im) { return text_of(img::encode_png(im, img::PngCompression::fast)); }

std::string decode_error(const std::string& file) {
  try {
    img::decode(bytes_of(file), *img::format_from_bytes(bytes_of(file)));
  } catch (const img::ImageError& e) {
    return e.what();
  }
  return "";
}

// What the export writes, worked out the old way: every page decoded whole,
// each slice composed from all of them, encoded as the export encodes.
std::vector<std::string> reference_slices(const std::vector<std::string>& files, uint32_t slice_height,
                                          bool jpeg = false, int quality = 90) {
  std::vector<img::Image> pages;
  for (const auto& f : files) pages.push_back(img::decode(bytes_of(f), *img::format_from_bytes(bytes_of(f))));
  const auto layout = exporter::strip_layout(pages);
  const uint64_t s = std::max(slice_height, exporter::kWebtoonMinSliceHeight);
  std::vector<std::string> out;
  for (uint64_t top = 0; top < layout.height; top += s) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(s, layout.height - top));
    const img::Image slice = exporter::compose_slice(pages, layout, top, rows);
    out.push_back(text_of(jpeg ? img::encode_jpeg(slice, std::clamp(quality, 40, 100)) : img::encode_png(slice)));
  }
  return out;
}

ojson request(const fs::path& dir, const std::vector<std::string>& pages, unsigned slice,
              const std::string& ext = "png", const std::string& strategy = "overwrite", unsigned quality = 90) {
  ojson list = ojson::array();
  for (const auto& p : pages) list.push_back(base64(p));
  return {{"dir", dir.string()},         {"baseName", "ch01_wt"}, {"ext", ext},
          {"jpgQuality", quality},       {"sliceHeight", slice},  {"pageImagesBase64", list},
          {"conflictStrategy", strategy}};
}

std::vector<std::string> answer_paths(const Answer& a) {
  std::vector<std::string> out;
  for (const auto& p : ojson::parse(a.text)) out.push_back(p.get<std::string>());
  return out;
}

std::string slice_file(const fs::path& dir, uint64_t i, const std::string& ext = "png") {
  return (dir / exporter::slice_name("ch01_wt", i, ext)).string();
}

struct StreamCase {
  const char* label;
  std::function<std::vector<std::string>()> pages;
  unsigned slice_height;
  std::string ext;
  unsigned quality;
};

// Every format and kind the decoders take, pages of many widths and heights,
// slices that hold many pages and pages that span many slices: the files
// written are byte for byte those composed from the whole pages, both for
// pages passed as Base64 text and as raw bytes.
TEST(WebtoonStream, SlicesMatchThoseComposedFromWholePages) {
  const StreamCase cases[] = {
      {"small_pages_share_slices",
       [] {
         std::vector<std::string> pages;
         std::mt19937 rng(7);
         for (uint32_t k = 0; k < 40; ++k) pages.push_back(png(noise(5 + rng() % 40, 3 + rng() % 50, k, true)));
         return pages;
       },
       64, "png", 90},
      {"tall_pages_many_slices_each",
       [] {
         std::vector<std::string> pages;
         for (uint32_t k = 0; k < 24; ++k) pages.push_back(png(noise(24 + k % 3, 2000 + 7 * k, 100 + k, k % 2 == 0)));
         return pages;
       },
       64, "jpg", 20},
      {"every_format",
       [] {
         std::vector<std::string> pages;
         for (const char* f : {"rgba_interlaced.png", "rgba_16bit.png", "grey_16bit.png", "grey_alpha.png",
                               "palette_trns.png", "baseline.jpg", "progressive.jpg", "grey.jpg", "cmyk.jpg",
                               "lossy.webp", "lossless.webp", "alpha.webp", "animated.webp", "mono_1bit.bmp",
                               "rgba_32bit.bmp", "rle4.bmp", "rle8.bmp", "topdown_v5_24bit.bmp", "png_named.jpg"})
           pages.push_back(imaging_fixture(f));
         pages.push_back(text_of(img::encode_webp_lossless(noise(33, 70, 5, true))));
         pages.push_back(text_of(img::encode_jpeg(noise(90, 130, 6, false), 75)));
         return pages;
       },
       64, "png", 90},
      {"one_slice_for_the_strip",
       [] {
         return std::vector<std::string>{png(noise(17, 300, 1, true)), png(noise(64, 20, 2, true)),
                                         png(noise(3, 200, 3, false))};
       },
       0xFFFFFFFFu, "JPEG", 255},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> pages = c.pages();
    const bool jpeg = c.ext == "jpg" || c.ext == "JPEG";
    const auto expected = reference_slices(pages, c.slice_height, jpeg, static_cast<int>(c.quality));
    TempDir dir;

    auto a =
        invoke("export_webtoon_slices", request(dir / "text", pages, c.slice_height, c.ext, "overwrite", c.quality));
    ASSERT_TRUE(a.ok) << c.label << ": " << a.text;

    std::vector<ByteInput> raw;
    for (const auto& p : pages) raw.push_back(ByteInput::of(bytes_of(p)));
    const std::string raw_dir = (dir / "raw").string();
    const exporter::WebtoonRequest req{raw_dir,        "ch01_wt", c.ext, static_cast<uint8_t>(c.quality),
                                       c.slice_height, raw,       {}};
    const auto raw_paths = exporter::run_webtoon_export(req);

    const auto text_paths = answer_paths(a);
    ASSERT_EQ(text_paths.size(), expected.size()) << c.label;
    ASSERT_EQ(raw_paths.size(), expected.size()) << c.label;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(text_paths[i], slice_file(dir / "text", i + 1, c.ext)) << c.label;
      EXPECT_EQ(raw_paths[i].string(), slice_file(dir / "raw", i + 1, c.ext)) << c.label;
      EXPECT_TRUE(read_file(text_paths[i]) == expected[i]) << c.label << ": slice " << i + 1;
      EXPECT_TRUE(read_file(raw_paths[i]) == expected[i]) << c.label << ": slice " << i + 1 << " from raw bytes";
    }
    EXPECT_EQ(entry_names(dir / "text").size(), expected.size()) << c.label;
  }
}

// PNG chunks carry a CRC over type and data.
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A PNG whose header, CRC and all, claims the given size.
std::string png_claiming(uint32_t w, uint32_t h) {
  std::string f = png(noise(1, 1, 1, false));
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<char>(v >> (24 - 8 * k));
  };
  put32(16, w);
  put32(20, h);
  put32(29, crc32(reinterpret_cast<const uint8_t*>(f.data()) + 12, 17));
  return f;
}

// Bytes the JPEG decoder skips with a warning (and shows the picture) while a
// strict marker walk would stop at them.
std::string jpeg_with_stray_bytes() {
  const std::string jpg = text_of(img::encode_jpeg(noise(20, 30, 9, false), 80));
  // After the SOI and the first segment (JFIF APP0).
  const size_t after_app0 = 4 + ((static_cast<uint8_t>(jpg[4]) << 8) | static_cast<uint8_t>(jpg[5]));
  return jpg.substr(0, after_app0) + std::string("\x12\x34", 2) + jpg.substr(after_app0);
}

struct HeaderCase {
  const char* label;
  std::vector<std::string> pages;
  std::string error;  // empty: the export succeeds
};

// Faults that the header shows are answered before the folder is made, with
// the text a whole decode gives, the first page in order with one deciding;
// such a fault on a later page comes before a fault in an earlier page's
// pixels, which only decoding finds.
TEST(WebtoonStream, HeaderFaultsComeBeforeAnythingIsCreated) {
  const std::string good = png(noise(8, 70, 4, true));
  const std::string huge = png_claiming(20000, 20000);
  const std::string cut = png(gradient(64, 400, 3)).substr(0, 300);
  const std::string no_frame = std::string("\xFF\xD8\xFF\xD9", 4);
  std::string bmp = imaging_fixture("rgb_24bit.bmp");
  bmp[28] = 7;  // bits per pixel
  const char webp_text[] = "RIFF\x20\0\0\0WEBPVP8 \x10\0\0\0garbage-garbage!";
  const std::string webp(webp_text, sizeof webp_text - 1);
  ASSERT_NE(decode_error(cut), "") << "the cut page must fail only in its pixels";
  ASSERT_NO_THROW(img::check_header(bytes_of(cut), img::Format::png));
  const std::string jpeg_stray = jpeg_with_stray_bytes();
  ASSERT_THROW(img::read_size(bytes_of(jpeg_stray), img::Format::jpeg), img::ImageError);

  const HeaderCase cases[] = {
      {"over_the_pixel_limit", {good, huge}, "Image decode failed: " + decode_error(huge)},
      {"jpeg_without_a_frame", {good, no_frame}, "Image decode failed: " + decode_error(no_frame)},
      {"bmp_depth_unknown", {good, bmp}, "Image decode failed: " + decode_error(bmp)},
      {"webp_header_garbage", {good, webp}, "Image decode failed: " + decode_error(webp)},
      {"header_fault_after_a_pixel_fault", {cut, good, no_frame}, "Image decode failed: " + decode_error(no_frame)},
      {"first_header_fault_in_order", {good, bmp, huge}, "Image decode failed: " + decode_error(bmp)},
      {"jpeg_stray_bytes_still_decode", {good, jpeg_stray}, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path out = dir / "never";
    auto a = invoke("export_webtoon_slices", request(out, c.pages, 64));
    if (c.error.empty()) {
      ASSERT_TRUE(a.ok) << c.label << ": " << a.text;
      const auto expected = reference_slices(c.pages, 64);
      const auto paths = answer_paths(a);
      ASSERT_EQ(paths.size(), expected.size()) << c.label;
      for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(read_file(paths[i]) == expected[i]) << c.label;
      continue;
    }
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text, c.error) << c.label;
    EXPECT_GT(c.error.size(), std::string_view("Image decode failed: ").size()) << c.label;
    EXPECT_FALSE(fs::exists(out)) << c.label;
  }
  // Bad Base64 on a later page still comes before a fault in a header after it.
  TempDir dir;
  ojson req = request(dir / "never", {good, good, no_frame}, 64);
  req["pageImagesBase64"][1] = "@@@@";
  auto a = invoke("export_webtoon_slices", req);
  EXPECT_EQ(a.text, "Base64 decode failed: invalid character '@' at offset 0");
  EXPECT_FALSE(fs::exists(dir / "never"));
}

// A fault that only decoding the pixels finds (a PNG whose data is cut off
// after a sound header) takes back the slices already written and the
// folders the export made, and answers the text a whole decode gives. The
// cut page is large, so that the small page before it is written first.
TEST(WebtoonStream, PixelFaultTakesBackWhatWasWritten) {
  const std::string before = png(noise(64, 640, 11, true));
  const std::string full = png(gradient(1024, 6000, 12));
  const std::string cut = full.substr(0, full.size() * 9 / 10);
  const std::string after = png(noise(32, 100, 13, true));
  const std::string error = "Image decode failed: " + decode_error(cut);
  ASSERT_NE(error, "Image decode failed: ");
  struct Case {
    const char* label;
    bool folder_exists;
    std::string ext;
  };
  for (const Case& c : {Case{"new_folders", false, "png"}, Case{"folder_with_other_files", true, "jpg"}}) {
    TempDir dir;
    const fs::path out = dir / "made/by/export";
    if (c.folder_exists) write_file(out / "notes.txt", "mine");
    auto a = invoke("export_webtoon_slices", request(out, {before, cut, after}, 64, c.ext));
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text, error) << c.label;
    if (c.folder_exists) {
      EXPECT_EQ(entry_names(out), std::vector<std::string>{"notes.txt"}) << c.label;
      EXPECT_EQ(read_file(out / "notes.txt"), "mine");
    } else {
      EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{}) << c.label;
    }
  }
}

struct LinkCase {
  const char* label;
  std::string strategy;
  std::vector<std::pair<std::string, std::string>> links;  // name -> where it leads (dangling at first)
  std::vector<std::string> answered;                       // names, in order
  std::vector<std::pair<std::string, int>> holds;          // file -> the slice (1-based) it holds
};

// Writes overlap, but each name is resolved as if the slices before it were
// on disk already: a name that is a dangling link to where an earlier slice
// lands finds that slice's file, and an earlier slice written through a link
// makes the later name it leads to exist.
TEST(WebtoonStream, NamesResolveAsIfWrittenOneAfterAnother) {
  const std::vector<std::string> pages = {png(noise(16, 64 * 6, 21, true))};
  const auto slices = reference_slices(pages, 64);
  auto n = [](int i) { return exporter::slice_name("ch01_wt", static_cast<uint64_t>(i), "png"); };
  const LinkCase cases[] = {
      {"later_name_leads_to_earlier_slice_skip",
       "skip",
       {{n(2), n(1)}},
       {n(1), n(3), n(4), n(5), n(6)},
       {{n(1), 1}, {n(3), 3}}},
      {"later_name_leads_to_earlier_slice_overwrite",
       "overwrite",
       {{n(2), n(1)}},
       {n(1), n(2), n(3), n(4), n(5), n(6)},
       {{n(1), 2}, {n(3), 3}}},
      {"earlier_slice_lands_on_later_name_skip",
       "skip",
       {{n(1), n(2)}, {n(3), n(5)}},
       {n(1), n(3), n(4), n(6)},
       {{n(2), 1}, {n(5), 3}, {n(6), 6}}},
      {"earlier_slice_lands_on_later_name_auto_number",
       "autoNumber",
       {{n(1), n(2)}},
       {n(1), "ch01_wt_002_1.png", n(3), n(4), n(5), n(6)},
       {{n(2), 1}, {"ch01_wt_002_1.png", 2}, {n(4), 4}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, to] : c.links) fs::create_symlink(to, dir / name);
    auto a = invoke("export_webtoon_slices", request(dir.path(), pages, 64, "png", c.strategy));
    ASSERT_TRUE(a.ok) << c.label << ": " << a.text;
    std::vector<std::string> expected;
    for (const auto& name : c.answered) expected.push_back((dir / name).string());
    EXPECT_EQ(answer_paths(a), expected) << c.label;
    for (const auto& [file, slice] : c.holds)
      EXPECT_TRUE(read_file(dir / file) == slices[slice - 1]) << c.label << ": " << file << " should hold " << slice;
    for (const auto& [name, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir / name)) << c.label;
  }
  // An extension with a folder in it can bring every name to one file: the
  // first slice writes it and the others find it there.
  TempDir dir;
  for (int i = 1; i <= 6; ++i) fs::create_directories(dir / n(i));
  auto a = invoke("export_webtoon_slices", request(dir.path(), pages, 64, "png/../same.png", "skip"));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(answer_paths(a), std::vector<std::string>{(dir / "ch01_wt_001.png/../same.png").string()});
  EXPECT_TRUE(read_file(dir / "same.png") == slices[0]);
}

// A slice that cannot be written, or finds every numbered name taken, ends
// the export as it would one slice at a time: the slices before it stay, no
// slice after it is left, whatever the overlapping writes had done.
TEST(WebtoonStream, StoppedWritesLeaveOnlyTheSlicesBefore) {
  const std::vector<std::string> pages = {png(noise(8, 64 * 12, 31, true))};
  const auto slices = reference_slices(pages, 64);
  struct Case {
    const char* label;
    std::string strategy;
    std::function<void(const fs::path&)> setup;
    std::string error;
    std::vector<std::string> extra;  // entries besides slices 1 and 2
  };
  const Case cases[] = {
      {"third_is_a_folder",
       "overwrite",
       [](const fs::path& d) { fs::create_directories(d / "ch01_wt_003.png"); },
       "Write slice failed: Is a directory",
       {"ch01_wt_003.png"}},
      {"third_has_no_free_number",
       "autoNumber",
       [](const fs::path& d) {
         write_file(d / "ch01_wt_003.png", "");
         for (uint32_t i = 1; i <= exporter::kAutoNumberLimit; ++i)
           std::ofstream(d / ("ch01_wt_003_" + std::to_string(i) + ".png"));
       },
       "Too many colliding filenames",
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.setup(dir.path());
    const auto before = entry_names(dir.path());
    auto a = invoke("export_webtoon_slices", request(dir.path(), pages, 64, "png", c.strategy));
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text, c.error) << c.label;
    std::vector<std::string> expected = before;
    expected.push_back("ch01_wt_001.png");
    expected.push_back("ch01_wt_002.png");
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(entry_names(dir.path()), expected) << c.label;
    EXPECT_TRUE(read_file(dir / "ch01_wt_001.png") == slices[0]) << c.label;
    EXPECT_TRUE(read_file(dir / "ch01_wt_002.png") == slices[1]) << c.label;
  }
}

long vm_size_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Runs in the death test's own process: room for the threads and the slice
// rows, not for the whole picture the WebP decoder makes before any row.
[[noreturn]] void decode_with_little_room(const std::string& dir, const std::string& page) {
  exporter::WebtoonRequest req;
  req.dir = dir;
  req.base_name = "big";
  req.ext = "png";
  req.slice_height = 64;
  req.pages = {ByteInput::of(bytes_of(page))};
  mallopt(M_ARENA_MAX, 1);
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vm_size_kib() + 40 * 1024) * 1024;
  setrlimit(RLIMIT_AS, &lim);
  int status = 1;
  try {
    exporter::run_webtoon_export(req);
  } catch (const exporter::ExportError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = fs::exists(dir) ? 2 : 0;  // the folder it made is gone again
  }
  // exit() runs no destructors: the scratch folder the test made around `dir` goes here.
  std::error_code ec;
  fs::remove_all(fs::path(dir).parent_path(), ec);
  std::exit(status);
}

// Running out of memory while decoding a page's pixels is a plain error, and
// the export leaves nothing behind.
TEST(WebtoonStreamDeathTest, NoRoomToDecodeIsAClearError) {
#if BX_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  img::Image flat{4096, 4096, 4, std::vector<uint8_t>(size_t{4096} * 4096 * 4, 200)};
  const std::string page = text_of(img::encode_webp_lossless(flat));  // 64 MiB decoded, a small file
  TempDir dir;
  EXPECT_EXIT(decode_with_little_room((dir / "out").string(), page), ::testing::ExitedWithCode(0),
              "Image decode failed: out of memory");
}

}  // namespace
}  // namespace bx::test

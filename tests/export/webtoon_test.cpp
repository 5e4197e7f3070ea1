/*
 * Runs the webtoon slice export end to end and checks the files it leaves: their count, names,
 * sizes, pixels and encoding, and what remains after a failure. In the tests that go through the
 * command, small synthetic pages become PNG bytes, then Base64 inside a JSON request, and the
 * answer is a JSON list of paths whose files are read back or handed to PIL. That list is parsed
 * only once the answer is known to be ok. The composition test calls the layout and slice
 * functions directly, without encoding or files. The last test runs the export in a child process
 * with limited address space, because the limit would otherwise hit the whole test run.
 */
#include "exporter/webtoon.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <sstream>

#include "imaging/composite.h"
#include "imaging/image.h"
#include "support.h"

namespace bx::test {
namespace {

// Encodes a page of one RGBA colour. The buffer is sized as w * h * 4, with the product widened to
// size_t first, so the step of 4 in the fill ends exactly at its end.
std::string png_page(uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
  img::Image im{w, h, 4, {}};
  im.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < im.pixels.size(); i += 4) std::copy(px.begin(), px.end(), im.pixels.begin() + i);
  auto bytes = img::encode_png(im);
  return {bytes.begin(), bytes.end()};
}

// The base name is fixed, so the tests can spell out expected files such as ch01_wt_001.png. The
// pages are raw file bytes and are encoded here; a test that needs invalid Base64 has to replace
// pageImagesBase64 afterwards.
ojson webtoon_request(const std::string& dir, const std::vector<std::string>& pages, const std::string& ext = "png",
                      unsigned slice = 1280, const std::string& strategy = "overwrite", unsigned quality = 90) {
  ojson list = ojson::array();
  for (const auto& p : pages) list.push_back(base64(p));
  return {{"dir", dir},
          {"baseName", "ch01_wt"},
          {"ext", ext},
          {"jpgQuality", quality},
          {"sliceHeight", slice},
          {"pageImagesBase64", list},
          {"conflictStrategy", strategy}};
}

// Call this only after checking that the answer is ok: an error answer is plain text, on which the
// JSON parser throws.
std::vector<std::string> answer_paths(const Answer& a) {
  std::vector<std::string> out;
  for (const auto& p : ojson::parse(a.text)) out.push_back(p.get<std::string>());
  return out;
}

// One strip and the slices it must give. The pages are stacked in the order listed; width is that
// of each slice, and heights has one entry per slice from top to bottom, so its length is also the
// expected file count.
struct SliceCase {
  const char* label;
  std::vector<std::pair<uint32_t, uint32_t>> pages;  // width, height
  unsigned slice_height;
  uint32_t width;
  std::vector<uint32_t> heights;
};

// GoogleTest finds this overload through the namespace of SliceCase and prints the label in
// failure messages; without it the parameter would be shown as raw bytes.
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.label; }

class WebtoonSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(WebtoonSlices, CountsHeightsAndNames) {
  const auto& c = GetParam();
  std::vector<std::string> pages;
  for (auto [w, h] : c.pages) pages.push_back(png_page(w, h, {255, 255, 255, 255}));
  TempDir dir;
  // Neither of these two levels exists yet, so the export has to create the nested folders itself.
  const fs::path out = dir / "wt/ja";
  auto a = invoke("export_webtoon_slices", webtoon_request(out.string(), pages, "png", c.slice_height));
  ASSERT_TRUE(a.ok) << a.text;
  auto paths = answer_paths(a);
  ASSERT_EQ(paths.size(), c.heights.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], (out / exporter::slice_name("ch01_wt", i + 1, "png")).string());
    const std::string bytes = read_file(paths[i]);
    // The size is taken from the PNG header alone, which is enough here since these cases are
    // about geometry and not pixels.
    auto size = img::read_size({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, img::Format::png);
    EXPECT_EQ(size.width, c.width) << paths[i];
    EXPECT_EQ(size.height, c.heights[i]) << paths[i];
  }
  // Counts every entry in the folder, so a leftover temporary file or a surplus slice fails the
  // case even when the answered paths are right.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), static_cast<long>(c.heights.size()));
}

// The heights add up to the strip. Pages of 1000 and 2000 rows make 3000, which is 1280 + 1280 +
// 440. A requested height of 10 is raised to 64, so 200 rows give three slices of 64 and one of 8.
// Pages of 100, 50 and 70 rows make 220, cut into three slices of 64 and one of 28, with the cuts
// falling inside pages and not at their joins.
INSTANTIATE_TEST_SUITE_P(
    Strips, WebtoonSlices,
    ::testing::Values(SliceCase{"three_pages_six_slices",
                                {{800, 2560}, {800, 2560}, {800, 2560}},
                                1280,
                                800,
                                {1280, 1280, 1280, 1280, 1280, 1280}},
                      SliceCase{"shorter_last_slice", {{120, 1000}, {120, 2000}}, 1280, 120, {1280, 1280, 440}},
                      SliceCase{"widest_page_sets_width", {{1600, 100}, {800, 100}}, 1280, 1600, {200}},
                      SliceCase{"slice_height_at_least_64", {{50, 200}}, 10, 50, {64, 64, 64, 8}},
                      SliceCase{"slice_across_page_joins", {{30, 100}, {30, 50}, {30, 70}}, 64, 30, {64, 64, 64, 28}},
                      SliceCase{"slice_taller_than_strip", {{40, 90}}, 500, 40, {90}}),
    [](const auto& info) { return std::string(info.param.label); });

// Numbers are padded to three digits but not cut to them. A page of 64 * 1001 rows in slices of 64
// gives 1001 files, and since slices count from 1, index 998 holds number 999 and index 999 the
// first with four digits.
TEST(Webtoon, ThousandthSliceHasFourDigits) {
  TempDir dir;
  auto a =
      invoke("export_webtoon_slices", webtoon_request(dir.str(), {png_page(1, 64 * 1001, {0, 0, 0, 255})}, "png", 64));
  ASSERT_TRUE(a.ok) << a.text;
  auto paths = answer_paths(a);
  ASSERT_EQ(paths.size(), 1001u);
  EXPECT_EQ(fs::path(paths[998]).filename(), "ch01_wt_999.png");
  EXPECT_EQ(fs::path(paths[999]).filename(), "ch01_wt_1000.png");
  EXPECT_EQ(fs::path(paths[1000]).filename(), "ch01_wt_1001.png");
}

// Pages 8 and 4 pixels wide: the narrow one sits 2 pixels in, transparent
// (PNG) or black (JPEG) beside it; semi-transparent pixels keep the values of
// "over" onto the transparent strip, worked out separately in single precision.
TEST(Webtoon, CompositedPixelsAndMargins) {
  // This page sets the strip width to 8. With the 4 x 2 page below it the strip has 4 rows, fewer
  // than the slice height of 64, so a single file holds everything.
  const std::string wide = png_page(8, 2, {10, 200, 30, 255});
  const std::string translucent = fixture("translucent-4x2.png");
  TempDir dir;
  auto a = invoke("export_webtoon_slices", webtoon_request(dir.str(), {wide, translucent}, "png", 64));
  ASSERT_TRUE(a.ok) << a.text;
  auto paths = answer_paths(a);
  ASSERT_EQ(paths.size(), 1u);
  std::vector<std::pair<int, int>> at;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) at.push_back({x, y});
  auto px = pil_pixels(paths[0], at);
  // One header line and 8 * 4 = 32 pixel lines. This must be a fatal check, because the loop below
  // indexes px up to 32.
  ASSERT_EQ(px.size(), 33u);
  EXPECT_EQ(px[0], "PNG RGBA 8 4");
  const char* clear = "0 0 0 0";
  const std::vector<std::string> expected = {
      // rows 0-1: the opaque wide page
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      "10 200 30 255",
      // rows 2-3: margin, the translucent page composited, margin
      clear,
      clear,
      "10 21 42 3",
      "85 87 108 3",
      "200 100 50 128",
      "77 133 251 51",
      clear,
      clear,
      clear,
      clear,
      clear,
      "5 6 7 255",
      "171 1 254 3",
      "30 60 90 254",
      clear,
      clear,
  };
  // The expected values follow the row by row order of the coordinates, while px has the header
  // line first, hence the shift by one.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(px[i + 1], expected[i]) << "pixel " << at[i].first << "," << at[i].second;
}

// Offsets of the start-of-frame markers before the scan data.
std::vector<int> frame_markers(const std::string& jpg) {
  // Collects the marker codes themselves, such as 0xC0 for a baseline frame, so a progressive file
  // would give 0xC2 instead.
  std::vector<int> sof;
  // Skips the two bytes of the start-of-image marker, which has no length field.
  size_t i = 2;
  while (i + 4 <= jpg.size() && static_cast<unsigned char>(jpg[i]) == 0xFF) {
    const int m = static_cast<unsigned char>(jpg[i + 1]);
    // Start of scan: compressed data follows it, which can't be stepped through by segment
    // lengths.
    if (m == 0xDA) break;
    // C4, C8 and CC lie within the frame marker range but don't start a frame: they are Huffman
    // tables, a reserved code and arithmetic coding conditions.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) sof.push_back(m);
    // The big-endian length counts its own two bytes but not the two of the marker, so the next
    // segment is 2 + length further on.
    i += 2 + (static_cast<unsigned char>(jpg[i + 2]) << 8 | static_cast<unsigned char>(jpg[i + 3]));
  }
  return sof;
}

TEST(Webtoon, JpegSlicesAreBaselineWithBlackMargins) {
  TempDir dir;
  // A JPEG page among PNG pages: each format is recognised from its bytes.
  const std::vector<std::string> pages = {png_page(64, 64, {250, 250, 250, 255}), png_page(32, 64, {255, 0, 0, 128}),
                                          fixture("solid-8x8.jpg")};
  // Both spellings must choose the JPEG encoder, and the file name keeps the extension exactly as
  // it was requested.
  for (const char* ext : {"jpg", "JPEG"}) {
    auto a = invoke("export_webtoon_slices", webtoon_request((dir / ext).string(), pages, ext, 64));
    ASSERT_TRUE(a.ok) << a.text;
    auto paths = answer_paths(a);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(fs::path(paths[0]).filename(), std::string("ch01_wt_001.") + ext);
    for (const auto& p : paths) EXPECT_EQ(frame_markers(read_file(p)), std::vector<int>{0xC0}) << p;
    auto first = pil_pixels(paths[0], {{32, 32}});
    EXPECT_EQ(first[0], "JPEG RGB 64 64");
    // Second slice: the half-transparent red page keeps its colour with the
    // alpha dropped; the 16 pixels either side are black.
    auto second = pil_pixels(paths[1], {{2, 32}, {61, 32}, {32, 32}});
    // JPEG is lossy, so each colour channel may be off by up to 6. The alpha value is read from
    // the line but not compared, as a JPEG has none.
    auto near = [](const std::string& line, int r, int g, int b) {
      std::istringstream in(line);
      int v[4];
      in >> v[0] >> v[1] >> v[2] >> v[3];
      return std::abs(v[0] - r) <= 6 && std::abs(v[1] - g) <= 6 && std::abs(v[2] - b) <= 6;
    };
    EXPECT_TRUE(near(second[1], 0, 0, 0)) << second[1];
    EXPECT_TRUE(near(second[2], 0, 0, 0)) << second[2];
    EXPECT_TRUE(near(second[3], 255, 0, 0)) << second[3];
    // The page is 8 wide in a strip of 64, so it covers x from 28 to 35: 31 is inside it, while 0
    // and 60 are in the margins.
    auto third = pil_pixels(paths[2], {{0, 4}, {60, 4}, {31, 4}});
    EXPECT_EQ(third[0], "JPEG RGB 64 8");  // the 8 x 8 JPEG page, centred, margins black
    EXPECT_TRUE(near(third[1], 0, 0, 0)) << third[1];
    EXPECT_TRUE(near(third[2], 0, 0, 0)) << third[2];
    EXPECT_TRUE(near(third[3], 199, 60, 19)) << third[3];
  }
  // Any other extension writes PNG data under that name.
  auto webp = invoke("export_webtoon_slices", webtoon_request((dir / "webp").string(), {pages[0]}, "webp", 64));
  ASSERT_TRUE(webp.ok) << webp.text;
  // A PNG signature has the letters PNG after its first byte.
  EXPECT_EQ(read_file(answer_paths(webp)[0]).substr(1, 3), "PNG");
}

TEST(Webtoon, QualityIsClampedTo40Through100) {
  // A busy page, so that quality changes the bytes.
  img::Image busy{64, 64, 4, {}};
  for (uint32_t i = 0; i < 64 * 64; ++i)
    for (uint8_t v : {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i >> 3), uint8_t(255)}) busy.pixels.push_back(v);
  auto encoded = img::encode_png(busy);
  const std::string page(encoded.begin(), encoded.end());
  TempDir dir;
  // Each quality writes to a folder of its own, so the files compared come from separate exports
  // and none overwrites another.
  auto slice_at = [&](unsigned q) {
    const fs::path out = dir / ("q" + std::to_string(q));
    auto a = invoke("export_webtoon_slices", webtoon_request(out.string(), {page}, "jpg", 64, "overwrite", q));
    EXPECT_TRUE(a.ok) << a.text;
    return read_file(out / "ch01_wt_001.jpg");
  };
  EXPECT_EQ(slice_at(20), slice_at(40));
  EXPECT_EQ(slice_at(0), slice_at(40));
  EXPECT_EQ(slice_at(255), slice_at(100));
  // Neighbouring values inside the range must differ. This pins the clamp to exactly 40 and 100: a
  // tighter range, say 45 to 95, would pass the equalities above but fail here.
  EXPECT_NE(slice_at(40), slice_at(41));
  EXPECT_NE(slice_at(99), slice_at(100));
}

TEST(Webtoon, ConflictStrategies) {
  // 128 rows in slices of 64 make two slices, so each block can put an obstacle in the way of one
  // and watch the other.
  const std::vector<std::string> pages = {png_page(16, 128, {1, 2, 3, 255})};
  {
    TempDir dir;
    write_file(dir / "ch01_wt_001.png", "old");
    auto a = invoke("export_webtoon_slices", webtoon_request(dir.str(), pages, "png", 64, "skip"));
    ASSERT_TRUE(a.ok) << a.text;
    // A skipped slice is missing from the answer, and the next one keeps its own number 002
    // instead of moving up.
    EXPECT_EQ(answer_paths(a), std::vector<std::string>{(dir / "ch01_wt_002.png").string()});
    EXPECT_EQ(read_file(dir / "ch01_wt_001.png"), "old");
  }
  {
    TempDir dir;
    write_file(dir / "ch01_wt_001.jpg", "old");
    auto a = invoke("export_webtoon_slices", webtoon_request(dir.str(), pages, "jpg", 64, "autoNumber"));
    ASSERT_TRUE(a.ok) << a.text;
    // The number is appended to the name of the colliding slice only; the second slice finds its
    // name free and keeps it.
    EXPECT_EQ(answer_paths(a),
              (std::vector<std::string>{(dir / "ch01_wt_001_1.jpg").string(), (dir / "ch01_wt_002.jpg").string()}));
    EXPECT_EQ(read_file(dir / "ch01_wt_001.jpg"), "old");
  }
  {
    // A slice that cannot be written ends the command; earlier slices stay.
    TempDir dir;
    // A folder under the second slice's name can't be replaced by a file, which makes that write
    // fail after the first slice.
    fs::create_directories(dir / "ch01_wt_002.png");
    auto a = invoke("export_webtoon_slices", webtoon_request(dir.str(), pages, "png", 64));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Write slice failed: Is a directory");
    EXPECT_TRUE(fs::is_regular_file(dir / "ch01_wt_001.png"));
  }
}

TEST(Webtoon, FailuresBeforeAnythingIsCreated) {
  const std::string good = png_page(8, 8, {1, 2, 3, 255});
  // The PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep the header whole and
  // break off within the next chunk. The size can still be read; the pixels can't.
  const std::string corrupt = good.substr(0, 40);  // the signature and header, then nothing
  struct Case {
    const char* label;
    ojson pages;
    const char* error_prefix;
  };
  const Case cases[] = {
      {"corrupt_second_page", ojson::array({base64(good), base64(corrupt)}), "Image decode failed: "},
      {"unknown_format", ojson::array({base64(good), base64("GIF89a not here")}),
       "Image decode failed: the image format could not be determined"},
      {"bad_base64_second_page", ojson::array({base64(good), "@@@@"}),
       "Base64 decode failed: invalid character '@' at offset 0"},
      {"no_pages", ojson::array(), "No pages provided for Webtoon export"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path out = dir / "never";
    // Built without pages and filled in below, because the helper would turn "@@@@" into valid
    // Base64.
    ojson req = webtoon_request(out.string(), {}, "png", 64);
    req["pageImagesBase64"] = c.pages;
    auto a = invoke("export_webtoon_slices", req);
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text.rfind(c.error_prefix, 0), 0u) << c.label << ": " << a.text;
    if (std::string_view(c.error_prefix).ends_with(": ")) {
      EXPECT_GT(a.text.size(), std::string_view(c.error_prefix).size()) << c.label << ": the decoder's description";
    }
    // Holds whether the folder was never made or was made and removed again; either way the caller
    // must find no trace of it.
    EXPECT_FALSE(fs::exists(out)) << c.label;
  }
}

// Slices composed one at a time match the whole strip cut at the same rows.
TEST(Webtoon, SliceCompositionMatchesTheWholeStrip) {
  std::vector<img::Image> pages;
  uint32_t seed = 1;
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{7, 5}, {12, 9}, {3, 4}, {12, 1}}) {
    img::Image im{w, h, 4, {}};
    // A generator with a fixed seed, so each run sees the same pixels. The seed wraps at 32 bits
    // and carries on from page to page; the shift takes higher bits since the lowest ones of such
    // a generator repeat quickly. Alpha is random too, which gives the blending real work.
    for (uint32_t i = 0; i < w * h * 4; ++i)
      im.pixels.push_back(static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16));
    pages.push_back(std::move(im));
  }
  const auto layout = exporter::strip_layout(pages);
  ASSERT_EQ(layout.width, 12u);
  ASSERT_EQ(layout.height, 19u);
  // Half of the spare width, rounded down: (12 - 7) / 2 is 2 and (12 - 3) / 2 is 4. The height of
  // 19 above is 5 + 9 + 4 + 1.
  EXPECT_EQ(layout.x, (std::vector<int64_t>{2, 0, 4, 0}));
  const img::Image strip = exporter::compose_slice(pages, layout, 0, 19);
  // Each page's pixels land over transparent black at its own place.
  for (size_t k = 0; k < pages.size(); ++k)
    for (uint32_t y = 0; y < pages[k].height; ++y)
      for (uint32_t x = 0; x < pages[k].width; ++x) {
        // Pages are stacked without overlap, so each strip pixel receives at most one page pixel,
        // and blending that one onto transparent black gives the full expected value.
        uint8_t expect[4] = {0, 0, 0, 0};
        img::over_pixel(expect, &pages[k].pixels[(y * pages[k].width + x) * 4]);
        const uint8_t* got = &strip.pixels[((layout.y[k] + y) * 12 + layout.x[k] + x) * 4];
        ASSERT_EQ(std::memcmp(got, expect, 4), 0) << "page " << k << " at " << x << "," << y;
      }
  // The composer is called directly, so the minimum slice height of 64 plays no part. Apart from
  // 1, none of these heights divides 19, so the last slice is shorter: with 7 the slices have 7, 7
  // and 5 rows.
  for (uint32_t s : {1u, 3u, 4u, 7u}) {
    for (uint64_t top = 0; top < 19; top += s) {
      const auto rows = static_cast<uint32_t>(std::min<uint64_t>(s, 19 - top));
      const img::Image slice = exporter::compose_slice(pages, layout, top, rows);
      ASSERT_EQ(slice.pixels.size(), size_t{12} * rows * 4);
      EXPECT_TRUE(std::equal(slice.pixels.begin(), slice.pixels.end(), strip.pixels.begin() + top * 12 * 4))
          << "slice height " << s << " at row " << top;
    }
  }
}

}  // namespace
}  // namespace bx::test

namespace bx::test {
namespace {

long vm_size_kib() {
  // The kernel reports this figure in kB. The number is parsed from behind the 7 characters of the
  // label; stol skips the blanks before it and stops at the unit.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Runs in the death test's own process: with room for the decoding (a few
// threads and rows; the pages are never held whole) but not for a slice as
// tall as the whole strip.
[[noreturn]] void export_with_little_room(const std::string& dir, const std::string& page) {
  std::vector<std::string> b64 = {base64(page), base64(page), base64(page)};
  exporter::WebtoonRequest req;
  req.dir = dir;
  req.base_name = "big";
  req.ext = "png";
  req.slice_height = 0xFFFFFFFFu;  // one slice of 2048 x 12288 pixels: 96 MiB
  req.pages = {ByteInput::of_text(b64[0]), ByteInput::of_text(b64[1]), ByteInput::of_text(b64[2])};
  mallopt(M_ARENA_MAX, 1);  // decoding threads would each reserve an arena's address space
  struct rlimit lim;
  // The limit is 64 MiB above what the process already uses, measured after the pages and the
  // request are built so that they don't eat into it. The 96 MiB slice can't fit. Soft and hard
  // limit are both set, and the cast comes before the last multiplication.
  lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vm_size_kib() + 64 * 1024) * 1024;
  setrlimit(RLIMIT_AS, &lim);
  // Stays 1 if the export throws nothing, so an unexpected success fails the test as well.
  int status = 1;
  try {
    exporter::run_webtoon_export(req);
  } catch (const exporter::ExportError& e) {
    // The death test matches its pattern against stderr, so the message has to go there.
    std::fprintf(stderr, "%s\n", e.what());
    // The failed slice must not be left behind as a file.
    status = fs::exists(fs::path(dir) / "big_001.png") ? 2 : 0;
  }
  // This process re-ran the test body, so its folder is its own to remove.
  std::error_code ec;
  // The error_code overload doesn't throw, so a failed removal can't replace the exit status.
  fs::remove_all(dir, ec);
  std::exit(status);
}

// Running out of memory stops the export with a plain error instead of ending the process.
TEST(WebtoonDeathTest, NoRoomForASliceIsAClearError) {
#if BX_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  // This style starts the test binary afresh for the child instead of only forking, so the child
  // runs this body from the top and builds its own page and folder before it reaches the exit
  // statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string page = png_page(2048, 4096, {9, 9, 9, 255});  // 32 MiB decoded, a small file
  TempDir dir;
  // Both must hold: exit code 0, and the message on stderr. The pattern is a regular expression,
  // hence the escaped parentheses. Three pages of 4096 rows give the 12288.
  EXPECT_EXIT(export_with_little_room(dir.str(), page), ::testing::ExitedWithCode(0),
              "Not enough memory to compose slice 1 \\(2048 x 12288 pixels\\)");
}

}  // namespace
}  // namespace bx::test

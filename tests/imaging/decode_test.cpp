/*
 * Checks that image files are recognised by name and by content, and that they decode to known
 * pixels. A manifest drives the main parameterised test, which compares the detected format, the
 * header size and the decoded RGBA bytes with a raw reference file. The remaining tests cover
 * format mismatches, BMP alpha, and the reduced decoding paths, which are held against a full
 * decode followed by a resize.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fixtures.h"
#include "imaging/image.h"

namespace bx::img {
namespace {

using test::fixture;
using test::FixtureCase;

class DecodeFixture : public ::testing::TestWithParam<FixtureCase> {};

// Every format and variant decodes to the pixels its writer meant, within
// the tolerance of lossy coding; the header alone gives the same size.
TEST_P(DecodeFixture, DecodesToExpectedPixels) {
  const FixtureCase& c = GetParam();
  const auto bytes = fixture(c.file);
  const auto expected = fixture(c.expected);
  const auto format = format_from_extension(c.file);
  ASSERT_TRUE(format);
  // Name and signature must agree for manifest files, so a deliberately misnamed fixture such as
  // png_named.jpg cannot be listed there.
  EXPECT_EQ(format_from_bytes(bytes), format);

  const Size size = read_size(bytes, *format);
  EXPECT_EQ(size.width, c.width);
  EXPECT_EQ(size.height, c.height);

  const Image image = decode(bytes, *format);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  ASSERT_EQ(image.channels, 4u);
  // The loop below indexes both buffers by the expected length, so unequal sizes have to stop the
  // test first.
  ASSERT_EQ(image.pixels.size(), expected.size());
  // Only the largest difference is kept, giving one message per file. With four bytes per pixel, a
  // worst index of 4099 is reported as pixel 1024, channel 3.
  int worst = 0;
  size_t worst_at = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int d = std::abs(int{image.pixels[i]} - int{expected[i]});
    if (d > worst) worst = d, worst_at = i;
  }
  EXPECT_LE(worst, c.tolerance) << "pixel " << worst_at / 4 << " channel " << worst_at % 4;
}

// GoogleTest does not accept dots in parameter names, so "rle8.bmp" becomes "rle8_bmp". Two files
// differing only in punctuation would get the same name, which it rejects.
INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeFixture, ::testing::ValuesIn(test::fixture_manifest()), [](const auto& info) {
  std::string n = info.param.file;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
  return n;
});

// Case is ignored, and a trailing slash or "/." is dropped before the last component is taken, so
// "a/b.png/." counts as b.png. A leading dot begins a name and not an extension, so ".png" has
// none while ".hidden.png" does.
TEST(FormatFromExtension, FollowsTheLastComponentsExtension) {
  struct Case {
    const char* path;
    std::optional<Format> format;
  } cases[] = {
      {"photo.JPG", Format::jpeg}, {"scan.Webp", Format::webp}, {"page.bmp", Format::bmp},
      {"A.PNG", Format::png},      {"a.tar.Png", Format::png},  {"dir/x.jpeg", Format::jpeg},
      {"dir.png/", Format::png},   {"a/b.png/.", Format::png},  {"/abs/.hidden.png", Format::png},
      {".png", std::nullopt},      {"dir/.png", std::nullopt},  {"notes.txt", std::nullopt},
      {"x.", std::nullopt},        {"png", std::nullopt},       {"..", std::nullopt},
      {"a/..", std::nullopt},      {"/", std::nullopt},         {"", std::nullopt},
      {"x.png.txt", std::nullopt}, {"x.\xffpng", std::nullopt}, {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(format_from_extension(c.path), c.format) << c.path;
}

TEST(FormatFromBytes, RecognisesSignatures) {
  EXPECT_EQ(format_from_bytes(fixture("png_named.jpg")), Format::png);
  // Two bytes are enough to recognise a BMP, whereas the first two of a JPEG are not.
  EXPECT_EQ(format_from_bytes(std::vector<uint8_t>{'B', 'M'}), Format::bmp);
  EXPECT_EQ(format_from_bytes(std::vector<uint8_t>{0xff, 0xd8}), std::nullopt);
  EXPECT_EQ(format_from_bytes(std::vector<uint8_t>{}), std::nullopt);
  const std::string riff_wave = "RIFF\x10\0\0\0WAVEfmt ";
  EXPECT_EQ(format_from_bytes(std::vector<uint8_t>(riff_wave.begin(), riff_wave.end())), std::nullopt);
}

// The format passed in is binding: neither decode nor read_size falls back to what the content
// shows.
TEST(Decode, WrongFormatFails) {
  // The asset library chooses by name: a PNG read as JPEG is an error.
  EXPECT_THROW(decode(fixture("png_named.jpg"), Format::jpeg), ImageError);
  EXPECT_THROW(read_size(fixture("png_named.jpg"), Format::webp), ImageError);
  EXPECT_THROW(decode(fixture("baseline.jpg"), Format::bmp), ImageError);
  EXPECT_THROW(decode(fixture("lossy.webp"), Format::png), ImageError);
}

TEST(Decode, ZeroAlphaThirtyTwoBitBmpIsOpaque) {
  // Most 32-bit writers leave the fourth byte zero; such files are opaque.
  auto bytes = fixture("rgba_32bit.bmp");
  // The pixel data offset is stored little-endian from byte 10, and its low 16 bits suffice for
  // this small file.
  const uint32_t off = bytes[10] | (bytes[11] << 8);
  // The fourth byte of the first pixel is at off + 3. Rows of 32-bit pixels need no padding, so
  // stepping by four stays on that byte to the end.
  for (size_t i = off + 3; i < bytes.size(); i += 4) bytes[i] = 0;
  const Image image = decode(bytes, Format::bmp);
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
}

// Each eighth is 5 pixels of width and 3 of height. A minimum of 11 needs m = 3, giving 15 × 9,
// and a minimum of 100 is out of reach, so the picture stays at 40 × 24 and is not enlarged.
TEST(Decode, JpegAtReducedScale) {
  // 40 × 24 at m/8: the smallest scale whose width still reaches min_width.
  const auto bytes = fixture("baseline.jpg");
  const Image full = decode(bytes, Format::jpeg);
  struct Case {
    uint32_t min_width, width, height;
  } cases[] = {{10, 10, 6}, {11, 15, 9}, {5, 5, 3}, {1, 5, 3}, {40, 40, 24}, {100, 40, 24}};
  for (const auto& c : cases) {
    const Image small = decode(bytes, Format::jpeg, DecodeOptions{c.min_width});
    EXPECT_EQ(small.width, c.width) << c.min_width;
    EXPECT_EQ(small.height, c.height) << c.min_width;
  }
  // The reduced decode shows the same picture: compare with the full one scaled.
  const Image quarter = decode(bytes, Format::jpeg, DecodeOptions{10});
  const Image scaled = resize(full, 10, 6);
  for (size_t i = 0; i < quarter.pixels.size(); ++i) EXPECT_NEAR(quarter.pixels[i], scaled.pixels[i], 12) << i;
}

TEST(DecodeResized, GivesTheChosenSizeFromTheOriginal) {
  struct Case {
    const char* file;
    Size out;
  } cases[] = {
      {"baseline.jpg", {9, 5}}, {"progressive.jpg", {3, 2}},     {"lossy.webp", {7, 4}},
      {"alpha.webp", {19, 12}}, {"rgba_interlaced.png", {5, 3}}, {"rgba_16bit.png", {13, 9}},
      {"rle8.bmp", {4, 2}},     {"animated.webp", {20, 12}},     {"baseline.jpg", {80, 48}},
  };
  for (const auto& c : cases) {
    const auto bytes = fixture(c.file);
    const auto format = *format_from_extension(c.file);
    Size seen;
    // The callback receives the source size and returns the output size. Storing its argument lets
    // the test compare it with the header afterwards.
    const Image out = decode_resized(bytes, format, [&](Size s) {
      seen = s;
      return c.out;
    });
    EXPECT_EQ(seen, read_size(bytes, format)) << c.file;  // chosen from the file's own size
    EXPECT_EQ(out.width, c.out.width) << c.file;
    EXPECT_EQ(out.height, c.out.height) << c.file;
    // Close to decoding whole and resizing: the reduced paths change speed, not the picture.
    const Image ref = resize(decode(bytes, format), c.out.width, c.out.height);
    // Equal buffer sizes are required before the loop reads both by one index.
    ASSERT_EQ(out.pixels.size(), ref.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i) worst = std::max(worst, std::abs(out.pixels[i] - ref.pixels[i]));
    EXPECT_LE(worst, 24) << c.file;
  }
}

}  // namespace
}  // namespace bx::img

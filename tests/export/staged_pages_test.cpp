// Pages encoded in the core from a canvas's RGBA pixels and kept there, then
// taken by the writers by their handle.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>

#include "common/staged_bytes.h"
#include "support.h"

namespace bx::test {
namespace {

// The two sides differ, so swapped width and height would show in the size check of the written
// image.
constexpr uint32_t kW = 64, kH = 48;
struct Rgba {
  // The order is that of the canvas's bytes; `page_pixels` copies the four fields as one run
  // starting at `r`.
  uint8_t r, g, b, a;
};
// Quadrants, top left clockwise; one translucent pixel (as getImageData gives
// it: straight alpha) at (1, 1).
constexpr Rgba kQuads[] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {250, 250, 250, 255}, {20, 40, 210, 255}};
constexpr Rgba kTranslucent = {200, 100, 50, 128};

std::vector<uint8_t> page_pixels() {
  std::vector<uint8_t> px(size_t{kW} * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool right = x >= kW / 2, bottom = y >= kH / 2;
      // Picks the index clockwise: top left 0, top right 1, bottom right 2, bottom left 3. The
      // pixel at (48, 36) is right and bottom, so it takes entry 2, the near white, and lands at
      // byte (36 × 64 + 48) × 4 = 9408.
      Rgba c = kQuads[!bottom ? (right ? 1 : 0) : (right ? 2 : 3)];
      if (x == 1 && y == 1) c = kTranslucent;
      std::copy_n(&c.r, 4, px.begin() + (size_t{y} * kW + x) * 4);
    }
  return px;
}

ojson encode_args(const ojson& rgba, ojson width, ojson height, const std::string& format, ojson quality = 0.92) {
  return {{"rgba", rgba}, {"width", width}, {"height", height}, {"format", format}, {"quality", quality}};
}

// Encodes the page's pixels as an attachment; answers the handle.
uint64_t stage(const std::string& format, const std::vector<uint8_t>& px = page_pixels()) {
  const Answer a = invoke_attached("encode_export_page", encode_args({{"$bytes", 0}}, kW, kH, format), {px});
  // An ASSERT cannot be used in a function that returns a value, so a failed encoding is recorded
  // here and 0 is returned in place of a handle.
  EXPECT_TRUE(a.ok) << a.text;
  if (!a.ok) return 0;
  const ojson j = ojson::parse(a.text);
  EXPECT_GT(j["size"].get<uint64_t>(), 0u);
  return j["staged"].get<uint64_t>();
}

// This object stands where the commands otherwise take Base64 text.
ojson staged(uint64_t handle) { return {{"$staged", handle}}; }

// The quadrants' centres, within `tolerance` of what was drawn.
void expect_quadrants(const fs::path& file, int tolerance, const std::string& label) {
  // The order matches `kQuads`. The points lie 16 px and 12 px from the quadrants' edges, where
  // JPEG's blurring of the colour borders does not reach.
  const std::vector<std::pair<int, int>> centres = {{16, 12}, {48, 12}, {48, 36}, {16, 36}};
  const auto lines = pil_pixels(file, centres);
  // One line with the image size comes first, then one for each point asked for. The count is
  // asserted because the lines are indexed below.
  ASSERT_EQ(lines.size(), 5u) << label;
  EXPECT_TRUE(lines[0].ends_with(" 64 48")) << label << ": " << lines[0];
  for (size_t i = 0; i < 4; ++i) {
    std::istringstream in(lines[i + 1]);
    int r, g, b, a;
    in >> r >> g >> b >> a;
    EXPECT_NEAR(r, kQuads[i].r, tolerance) << label << " quadrant " << i;
    EXPECT_NEAR(g, kQuads[i].g, tolerance) << label << " quadrant " << i;
    EXPECT_NEAR(b, kQuads[i].b, tolerance) << label << " quadrant " << i;
    // JPEG has no alpha channel, so both formats must read as opaque here.
    EXPECT_EQ(a, 255) << label << " quadrant " << i;
  }
}

ojson image_request(const std::string& dir, const std::string& name, const ojson& data) {
  return {{"dir", dir}, {"filename", name}, {"dataBase64", data}, {"conflictStrategy", "overwrite"}};
}

TEST(StagedPages, EncodedPagesAreWrittenWithTheirPixels) {
  TempDir dir;
  // The store is shared by the whole process, so the totals are compared with this starting value
  // and not with zero.
  const uint64_t before = staged_bytes().total();
  const uint64_t jpeg = stage("jpeg"), png = stage("png");
  ASSERT_EQ(invoke("write_exported_image", image_request(dir.str(), "p.jpg", staged(jpeg))).text,
            ojson({{"path", (dir / "p.jpg").string()}, {"skipped", false}}).dump());
  ASSERT_TRUE(invoke("write_exported_image", image_request(dir.str(), "p.png", staged(png))).ok);
  // Both writes have taken their bytes out of the store, so a page written once needs no release.
  EXPECT_EQ(staged_bytes().total(), before);
  expect_quadrants(dir / "p.jpg", 8, "jpeg");
  expect_quadrants(dir / "p.png", 0, "png");
  // PNG keeps straight alpha as the canvas gave it.
  EXPECT_EQ(pil_pixels(dir / "p.png", {{1, 1}}).back(), "200 100 50 128");

  // A handle serves once: the second write fails and writes nothing.
  const Answer again = invoke("write_exported_image", image_request(dir.str(), "q.jpg", staged(jpeg)));
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.text.find(fmt::format("staged bytes {} are not there", jpeg)), std::string::npos) << again.text;
  EXPECT_FALSE(fs::exists(dir / "q.jpg"));
}

// Covers two things: handles stay distinct when pages are staged in parallel, and an export with
// one bad handle fails as a whole.
TEST(StagedPages, PdfTakesStagedPagesAndAnUnknownOneWritesNothing) {
  // Pages encoded at once on several threads, as the run sends them.
  std::vector<std::future<uint64_t>> encoding;
  for (int i = 0; i < 4; ++i) encoding.push_back(std::async(std::launch::async, [] { return stage("jpeg"); }));
  std::vector<uint64_t> handles;
  for (auto& f : encoding) handles.push_back(f.get());
  // A set drops duplicates, so fewer than four entries would mean that two threads were given the
  // same handle.
  ASSERT_EQ(std::set<uint64_t>(handles.begin(), handles.end()).size(), 4u);
  auto request = [](const std::string& dir, const std::vector<ojson>& jpgs) {
    ojson pages = ojson::array();
    for (const auto& j : jpgs)
      pages.push_back({{"jpgBase64", j},
                       {"widthPx", kW},
                       {"heightPx", kH},
                       {"widthMm", 25.4},
                       {"heightMm", 19.05},
                       {"bleedMm", 0}});
    return ojson{{"outputDir", dir},
                 {"filename", "book.pdf"},
                 {"pages", pages},
                 {"mode", "print"},
                 {"readingDirection", "ltr"},
                 {"spreadLayout", false},
                 {"conflictStrategy", "overwrite"}};
  };
  TempDir dir;
  // One page whose handle is not there: the whole export fails, no file.
  const Answer bad = invoke("export_pdf_from_images", request(dir.str(), {staged(handles[0]), staged(987654321)}));
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.text.find("staged bytes 987654321 are not there"), std::string::npos) << bad.text;
  // The folder must hold nothing at all, which rules out a partly written or temporary file as
  // well as book.pdf.
  EXPECT_TRUE(entry_names(dir.path()).empty());

  // Uses the three handles that the failed export did not name, so the test says nothing about
  // whether that export used up `handles[0]`.
  const Answer ok = invoke("export_pdf_from_images",
                           request(dir.str(), {staged(handles[1]), staged(handles[2]), staged(handles[3])}));
  ASSERT_TRUE(ok.ok) << ok.text;
  const std::string q = shell_quote((dir / "book.pdf").string());
  auto extract = run_tool("pdfimages -j " + q + " " + shell_quote((dir / "img").string()));
  ASSERT_EQ(extract.status, 0) << extract.out;
  // The three pages carry the same picture, so this shows that each image arrived but not that
  // their order was kept.
  for (const char* name : {"img-000.jpg", "img-001.jpg", "img-002.jpg"}) expect_quadrants(dir / name, 8, name);
}

TEST(StagedPages, ReleaseLetsARunsPagesGo) {
  const uint64_t before = staged_bytes().total();
  const uint64_t a = stage("jpeg"), b = stage("png");
  EXPECT_GT(staged_bytes().total(), before);
  // The third handle was never given out. It is passed over without an error, and the answer
  // counts only the two that were really released.
  EXPECT_EQ(invoke("release_staged_bytes", {{"handles", {a, b, 123456789}}}).text, R"({"released":2})");
  EXPECT_EQ(staged_bytes().total(), before);
  TempDir dir;
  EXPECT_FALSE(invoke("write_exported_image", image_request(dir.str(), "p.jpg", staged(a))).ok);
  EXPECT_TRUE(entry_names(dir.path()).empty());
  // One entry of the wrong type makes the whole call fail, with the same wording as for other
  // arguments.
  EXPECT_EQ(invoke("release_staged_bytes", {{"handles", {1, "2"}}}).text,
            "invalid args `handles` for command `release_staged_bytes`: invalid type: string \"2\", expected a "
            "staged handle");
}

// Sizes and formats no page has are refused with the reason, nothing staged.
TEST(StagedPages, EncodeRefusesWhatIsNoPage) {
  const std::string head = "invalid args `{}` for command `encode_export_page`: ";
  // 16 bytes are just right for 2 × 2 px of RGBA, so the cases of that size fail only for the
  // fault they are named after.
  const std::vector<uint8_t> four_px(16, 9);
  struct Case {
    const char* label;
    ojson args;
    std::string error;
  } cases[] = {
      {"short", encode_args({{"$bytes", 0}}, 2, 3, "jpeg"),
       "The page's pixels are 16 bytes, but 2 × 3 px of RGBA take 24 bytes"},
      {"long", encode_args({{"$bytes", 0}}, 1, 3, "png"),
       "The page's pixels are 16 bytes, but 1 × 3 px of RGBA take 12 bytes"},
      {"no width", encode_args({{"$bytes", 0}}, 0, 4, "jpeg"),
       "The page is 0 × 4 px: it needs at least one pixel each way"},
      {"no height", encode_args({{"$bytes", 0}}, 4, 0, "png"),
       "The page is 4 × 0 px: it needs at least one pixel each way"},
      // Whose bytes would wrap a 32-bit count.
      {"huge", encode_args({{"$bytes", 0}}, 65536, 65536, "jpeg"),
       "The page is 65536 × 65536 px: pages of up to 65500 px each way can be encoded"},
      {"too wide", encode_args({{"$bytes", 0}}, 65501, 1, "png"),
       "The page is 65501 × 1 px: pages of up to 65500 px each way can be encoded"},
      {"negative", encode_args({{"$bytes", 0}}, -2, 2, "jpeg"),
       fmt::format(fmt::runtime(head), "width") + "invalid value: integer `-2`, expected u32"},
      {"past u32", encode_args({{"$bytes", 0}}, 2, 4294967297ull, "jpeg"),
       fmt::format(fmt::runtime(head), "height") + "invalid value: integer `4294967297`, expected u32"},
      {"fraction", encode_args({{"$bytes", 0}}, 2.5, 2, "jpeg"),
       fmt::format(fmt::runtime(head), "width") + "invalid type: floating point `2.5`, expected u32"},
      {"format", encode_args({{"$bytes", 0}}, 2, 2, "webp"),
       "Unknown page format: a page is encoded as `png` or `jpeg`"},
      {"format case", encode_args({{"$bytes", 0}}, 2, 2, "JPEG"),
       "Unknown page format: a page is encoded as `png` or `jpeg`"},
      {"quality", encode_args({{"$bytes", 0}}, 2, 2, "jpeg", 92), "The encoding quality 92 is not within 0 … 1"},
      {"quality below", encode_args({{"$bytes", 0}}, 2, 2, "jpeg", -0.5),
       "The encoding quality -0.5 is not within 0 … 1"},
      {"Base64", encode_args("AAE", 2, 2, "jpeg"), "Base64 decode failed: "},
      {"no attachment", encode_args({{"$bytes", 1}}, 2, 2, "jpeg"),
       fmt::format(fmt::runtime(head), "rgba") + "attachment 1 is not there: the call came with 1"},
  };
  // Checked once after the loop: a refused page that left bytes behind in any case would raise the
  // total.
  const uint64_t before = staged_bytes().total();
  for (const auto& c : cases) {
    // The attachment goes along with every case, also where the arguments do not point to it.
    // Attachments are counted from 0, so `$bytes` 1 is one past the end.
    const Answer a = invoke_attached("encode_export_page", c.args, {four_px});
    EXPECT_FALSE(a.ok) << c.label;
    // Only the beginning is compared, because the Base64 message goes on with a detail that its
    // case leaves open.
    EXPECT_TRUE(a.text.starts_with(c.error)) << c.label << ": " << a.text;
  }
  EXPECT_EQ(staged_bytes().total(), before);
  // The pixels as Base64 text (the bridge without its channel) do encode.
  const Answer text = invoke("encode_export_page", encode_args(base64(std::string(16, '\x09')), 2, 2, "png"));
  ASSERT_TRUE(text.ok) << text.text;
  // Gives the page back, so this test leaves nothing of its own in the shared store; the count of
  // 1 also proves that the handle was real.
  EXPECT_EQ(invoke("release_staged_bytes", {{"handles", {ojson::parse(text.text)["staged"]}}}).text,
            R"({"released":1})");
}

}  // namespace
}  // namespace bx::test

// Every export command writes the same file whether the page sent a file's
// bytes as Base64 or attached them to the call.
#include <gtest/gtest.h>

#include "support.h"

namespace bx::test {
namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
// Stands where a Base64 string would go; n is the position in the list of byte vectors given to
// invoke_attached, so attachment(1) names the second one.
ojson attachment(size_t n) { return {{"$bytes", n}}; }

// One export command with a builder for its arguments. The builder is called once per way of
// sending the files, so the requests differ only in the folder and in the form of the files.
struct Job {
  const char* command;
  std::vector<std::string> written;  // files it writes, in the folder
  // files[0] is the JPEG and files[1] the PNG, each as a Base64 string or as a "$bytes" object;
  // the builder places them without looking inside.
  std::function<ojson(const std::string& dir, const std::vector<ojson>& files)> args;
};

TEST(ExportAttachments, WriteTheSameFilesAsBase64) {
  const std::string jpeg = fixture("solid-8x8.jpg"), png = fixture("translucent-4x2.png");
  const std::vector<std::string> files = {jpeg, png};
  const Job jobs[] = {
      {"write_exported_image",
       {"p.jpg"},
       [](const std::string& dir, const std::vector<ojson>& f) {
         return ojson{{"dir", dir}, {"filename", "p.jpg"}, {"dataBase64", f[0]}, {"conflictStrategy", "overwrite"}};
       }},
      {"export_pdf_from_images",
       {"book.pdf"},
       [](const std::string& dir, const std::vector<ojson>& f) {
         auto page = [&](const ojson& jpg) {
           return ojson{{"jpgBase64", jpg}, {"widthPx", 8},     {"heightPx", 8},
                        {"widthMm", 25.4},  {"heightMm", 25.4}, {"bleedMm", 0}};
         };
         // The middle page is Base64 text in every run, so the attached run mixes both forms in
         // one call. The first and last pages name the same attachment, so its bytes must still be
         // there after their first use.
         return ojson{{"outputDir", dir},
                      {"filename", "book.pdf"},
                      {"pages", {page(f[0]), page(base64(fixture("solid-8x8.jpg"))), page(f[0])}},
                      {"mode", "digital"},
                      {"readingDirection", "rtl"},
                      {"spreadLayout", true},
                      {"conflictStrategy", "overwrite"}};
       }},
      {"export_webtoon_slices",
       {"wt_001.png", "wt_002.png"},
       [](const std::string& dir, const std::vector<ojson>& f) {
         // The nine uses of the 8x8 JPEG alone give 72 rows, more than one slice of 64, so the
         // strip runs on into wt_002.png.
         return ojson{{"dir", dir},
                      {"baseName", "wt"},
                      {"ext", "png"},
                      {"jpgQuality", 90},
                      {"sliceHeight", 64},
                      {"pageImagesBase64", ojson::array({f[0], f[1], f[0], f[0], f[0], f[0], f[0], f[0], f[0], f[0]})},
                      {"conflictStrategy", "overwrite"}};
       }},
  };
  for (const auto& job : jobs) {
    // Each run gets its own folder: the names are the same and the strategy is overwrite, so in a
    // shared folder the last run would replace what the others wrote.
    TempDir as_text, as_bytes, as_inline;
    const Answer a = invoke(job.command, job.args(as_text.str(), {base64(jpeg), base64(png)}));
    const Answer b = invoke_attached(job.command, job.args(as_bytes.str(), {attachment(0), attachment(1)}),
                                     {bytes_of(jpeg), bytes_of(png)});
    // Without the channel the page's bridge puts the bytes' Base64 in the marker.
    const Answer c = invoke(
        job.command, job.args(as_inline.str(), {ojson{{"$bytes", base64(jpeg)}}, ojson{{"$bytes", base64(png)}}}));
    ASSERT_TRUE(a.ok && b.ok && c.ok) << job.command << ": " << a.text << " / " << b.text << " / " << c.text;
    for (const auto& name : job.written) {
      const std::string want = read_file(as_text.path() / name);
      // Guards the two comparisons below, which would also hold if all three files were empty.
      EXPECT_FALSE(want.empty()) << job.command << " " << name;
      EXPECT_EQ(read_file(as_bytes.path() / name), want) << job.command << " " << name;
      EXPECT_EQ(read_file(as_inline.path() / name), want) << job.command << " " << name;
    }
  }
}

TEST(ExportAttachments, BytesThatAreNoImageFailAsTheirBase64Would) {
  TempDir dir;
  const ojson args = {{"dir", dir.str()},
                      {"baseName", "wt"},
                      {"ext", "jpg"},
                      {"jpgQuality", 90},
                      {"sliceHeight", 64},
                      {"pageImagesBase64", {attachment(0)}},
                      {"conflictStrategy", "overwrite"}};
  const Answer a = invoke_attached("export_webtoon_slices", args, {bytes_of("not an image")});
  EXPECT_FALSE(a.ok);
  // Only the start of the message is fixed here; it shows that the attached bytes got as far as
  // the image decoder.
  EXPECT_TRUE(a.text.starts_with("Image decode failed: ")) << a.text;
  // An empty image file is refused, not written as an empty file.
  const Answer b = invoke_attached(
      "write_exported_image",
      {{"dir", dir.str()}, {"filename", "e.png"}, {"dataBase64", attachment(0)}, {"conflictStrategy", "overwrite"}},
      {{}});
  EXPECT_FALSE(b.ok);
  EXPECT_FALSE(fs::exists(dir.path() / "e.png"));
}

}  // namespace
}  // namespace bx::test

/*
 * Checks the PDF export from three sides: its number and page box functions called directly, the
 * export command called with JSON requests, and the files it writes. The golden cases compare each
 * file byte for byte with text that has the JPEG put between its parts, then let qpdf and the
 * poppler tools read the same file. The other tests cover the rendered colour, the refusals with
 * their exact messages, and what happens when the target name is taken. Tests that write do so in
 * a TempDir of their own; the argument tests name a folder that must not exist afterwards.
 */
#include "exporter/pdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "support.h"

namespace bx::test {
namespace {

// Expected files, written out from the file layout by hand; the tiny JPEG
// fixture (288 bytes) goes between the parts.
// Digital: 1129 bytes
const std::vector<std::string> kDigital = {
    "%PDF-1.7\n"
    "%\x80\x80\x80\x80"
    "\n"
    "\n"
    "3 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 595.2756 841.8898]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 5 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 4 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "4 0 obj\n"
    "<<\n"
    "  /Length 40\n"
    ">>\n"
    "stream\n"
    "q\n"
    "595.2756 0 0 841.8898 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "5 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 2480\n"
    "  /Height 3508\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "2 0 obj\n"
    "<<\n"
    "  /Type /Pages\n"
    "  /Kids [3 0 R]\n"
    "  /Count 1\n"
    ">>\n"
    "endobj\n"
    "\n"
    "1 0 obj\n"
    "<<\n"
    "  /Type /Catalog\n"
    "  /Pages 2 0 R\n"
    "  /ViewerPreferences <<\n"
    "    /Direction /L2R\n"
    "  >>\n"
    "  /PageLayout /SinglePage\n"
    ">>\n"
    "endobj\n"
    "\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f\r\n"
    "0000000814 00000 n\r\n"
    "0000000750 00000 n\r\n"
    "0000000016 00000 n\r\n"
    "0000000183 00000 n\r\n"
    "0000000276 00000 n\r\n"
    "trailer\n"
    "<<\n"
    "  /Size 6\n"
    "  /Root 1 0 R\n"
    ">>\n"
    "startxref\n"
    "943\n"
    "%%EOF",
};
// PrintBleed: 1108 bytes
const std::vector<std::string> kPrintBleed = {
    "%PDF-1.7\n"
    "%\x80\x80\x80\x80"
    "\n"
    "\n"
    "3 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 612.28345 858.89764]\n"
    "  /TrimBox [8.503937 8.503937 603.77954 850.3937]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 5 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 4 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "4 0 obj\n"
    "<<\n"
    "  /Length 42\n"
    ">>\n"
    "stream\n"
    "q\n"
    "612.28345 0 0 858.89764 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "5 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 2480\n"
    "  /Height 3508\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "2 0 obj\n"
    "<<\n"
    "  /Type /Pages\n"
    "  /Kids [3 0 R]\n"
    "  /Count 1\n"
    ">>\n"
    "endobj\n"
    "\n"
    "1 0 obj\n"
    "<<\n"
    "  /Type /Catalog\n"
    "  /Pages 2 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f\r\n"
    "0000000868 00000 n\r\n"
    "0000000804 00000 n\r\n"
    "0000000016 00000 n\r\n"
    "0000000235 00000 n\r\n"
    "0000000330 00000 n\r\n"
    "trailer\n"
    "<<\n"
    "  /Size 6\n"
    "  /Root 1 0 R\n"
    ">>\n"
    "startxref\n"
    "922\n"
    "%%EOF",
};
// SpreadsRtl: 2710 bytes
const std::vector<std::string> kSpreadsRtl = {
    "%PDF-1.7\n"
    "%\x80\x80\x80\x80"
    "\n"
    "\n"
    "3 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 595.2756 841.8898]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 5 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 4 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "4 0 obj\n"
    "<<\n"
    "  /Length 40\n"
    ">>\n"
    "stream\n"
    "q\n"
    "595.2756 0 0 841.8898 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "5 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 2480\n"
    "  /Height 3508\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "6 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 72 72]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 8 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 7 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "7 0 obj\n"
    "<<\n"
    "  /Length 28\n"
    ">>\n"
    "stream\n"
    "q\n"
    "72 0 0 72 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "8 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 300\n"
    "  /Height 300\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "9 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 2.8346457 2.8346457]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 11 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 10 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "10 0 obj\n"
    "<<\n"
    "  /Length 42\n"
    ">>\n"
    "stream\n"
    "q\n"
    "2.8346457 0 0 2.8346457 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "11 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 1\n"
    "  /Height 1\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "2 0 obj\n"
    "<<\n"
    "  /Type /Pages\n"
    "  /Kids [3 0 R 6 0 R 9 0 R]\n"
    "  /Count 3\n"
    ">>\n"
    "endobj\n"
    "\n"
    "1 0 obj\n"
    "<<\n"
    "  /Type /Catalog\n"
    "  /Pages 2 0 R\n"
    "  /ViewerPreferences <<\n"
    "    /Direction /R2L\n"
    "  >>\n"
    "  /PageLayout /TwoPageRight\n"
    ">>\n"
    "endobj\n"
    "\n"
    "xref\n"
    "0 12\n"
    "0000000000 65535 f\r\n"
    "0000002270 00000 n\r\n"
    "0000002194 00000 n\r\n"
    "0000000016 00000 n\r\n"
    "0000000183 00000 n\r\n"
    "0000000276 00000 n\r\n"
    "0000000750 00000 n\r\n"
    "0000000905 00000 n\r\n"
    "0000000986 00000 n\r\n"
    "0000001458 00000 n\r\n"
    "0000001629 00000 n\r\n"
    "0000001725 00000 n\r\n"
    "trailer\n"
    "<<\n"
    "  /Size 12\n"
    "  /Root 1 0 R\n"
    ">>\n"
    "startxref\n"
    "2401\n"
    "%%EOF",
};
// SpreadsLtr: 2741 bytes
const std::vector<std::string> kSpreadsLtr = {
    "%PDF-1.7\n"
    "%\x80\x80\x80\x80"
    "\n"
    "\n"
    "3 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 515.9055 728.50397]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 5 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 4 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "4 0 obj\n"
    "<<\n"
    "  /Length 41\n"
    ">>\n"
    "stream\n"
    "q\n"
    "515.9055 0 0 728.50397 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "5 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 2150\n"
    "  /Height 3035\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "6 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 284.8819 419.52756]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 8 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 7 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "7 0 obj\n"
    "<<\n"
    "  /Length 41\n"
    ">>\n"
    "stream\n"
    "q\n"
    "284.8819 0 0 419.52756 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "8 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 1187\n"
    "  /Height 1748\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "9 0 obj\n"
    "<<\n"
    "  /Type /Page\n"
    "  /Parent 2 0 R\n"
    "  /MediaBox [0 0 595.2756 841.8898]\n"
    "  /Resources <<\n"
    "    /XObject <<\n"
    "      /Im0 11 0 R\n"
    "    >>\n"
    "  >>\n"
    "  /Contents 10 0 R\n"
    ">>\n"
    "endobj\n"
    "\n"
    "10 0 obj\n"
    "<<\n"
    "  /Length 40\n"
    ">>\n"
    "stream\n"
    "q\n"
    "595.2756 0 0 841.8898 0 0 cm\n"
    "/Im0 Do\n"
    "Q\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "11 0 obj\n"
    "<<\n"
    "  /Length 288\n"
    "  /Type /XObject\n"
    "  /Subtype /Image\n"
    "  /Filter /DCTDecode\n"
    "  /Width 2480\n"
    "  /Height 3508\n"
    "  /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8\n"
    ">>\n"
    "stream\n",
    "\n"
    "endstream\n"
    "endobj\n"
    "\n"
    "2 0 obj\n"
    "<<\n"
    "  /Type /Pages\n"
    "  /Kids [3 0 R 6 0 R 9 0 R]\n"
    "  /Count 3\n"
    ">>\n"
    "endobj\n"
    "\n"
    "1 0 obj\n"
    "<<\n"
    "  /Type /Catalog\n"
    "  /Pages 2 0 R\n"
    "  /ViewerPreferences <<\n"
    "    /Direction /L2R\n"
    "  >>\n"
    "  /PageLayout /TwoPageLeft\n"
    ">>\n"
    "endobj\n"
    "\n"
    "xref\n"
    "0 12\n"
    "0000000000 65535 f\r\n"
    "0000002302 00000 n\r\n"
    "0000002226 00000 n\r\n"
    "0000000016 00000 n\r\n"
    "0000000184 00000 n\r\n"
    "0000000278 00000 n\r\n"
    "0000000752 00000 n\r\n"
    "0000000920 00000 n\r\n"
    "0000001014 00000 n\r\n"
    "0000001488 00000 n\r\n"
    "0000001657 00000 n\r\n"
    "0000001751 00000 n\r\n"
    "trailer\n"
    "<<\n"
    "  /Size 12\n"
    "  /Root 1 0 R\n"
    ">>\n"
    "startxref\n"
    "2432\n"
    "%%EOF",
};

// The JPEG goes between neighbouring parts, so n parts take n - 1 copies: two parts make a
// one-page file, four make three pages. The xref offsets in the parts count those copies. They
// also shift with any text before them: the bleed file's content object starts at 235 rather than
// 183 because its page object is 52 bytes longer, 50 for the TrimBox line and 2 for the longer
// MediaBox numbers.
std::string assemble(const std::vector<std::string>& parts, const std::string& jpeg) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The first part opens the file and ends with the `stream` line of the first image, so image
    // data goes in from the second part on.
    if (i) out += jpeg;
    out += parts[i];
  }
  return out;
}

// The lengths stay doubles in the JSON, so 1e39, which no float can hold, reaches the command and
// has to be caught there. The pixel counts are unsigned here; a test that needs a negative or
// fractional one replaces the key afterwards.
ojson page(double w_mm, double h_mm, double bleed_mm, unsigned w_px, unsigned h_px, const std::string& b64) {
  return {{"jpgBase64", b64}, {"widthPx", w_px},  {"heightPx", h_px},
          {"widthMm", w_mm},  {"heightMm", h_mm}, {"bleedMm", bleed_mm}};
}

// Mode, direction and strategy are passed on as plain text without a check, which lets a case send
// words such as "Print" that the command does not know. `pages` is a copy of the caller's JSON, so
// moving it into the request leaves a shared case untouched.
ojson request(const std::string& dir, const std::string& name, ojson pages, const std::string& mode,
              const std::string& direction, bool spreads, const std::string& strategy = "overwrite") {
  return {{"outputDir", dir},
          {"filename", name},
          {"pages", std::move(pages)},
          {"mode", mode},
          {"readingDirection", direction},
          {"spreadLayout", spreads},
          {"conflictStrategy", strategy}};
}

// One request with all that the written file must show. The label also becomes part of the gtest
// name, so it has to be unique and keep to letters, digits and underscores. `media` and `trim`
// need an entry for each page, because the test indexes them by page.
struct Golden {
  const char* label;
  ojson pages;
  const char* mode;
  const char* direction;
  bool spreads;
  // Points at one of the constants above, which live as long as the program. A content stream's
  // /Length there leaves out the newline before `endstream`: the four lines of the A4 page take 2
  // + 29 + 8 + 2 = 41 bytes with it, and 40 is written.
  const std::vector<std::string>* expected;
  std::vector<std::string> media;  // per page, as `pdfinfo -box` prints them (points, 2 decimals)
  std::vector<std::string> trim;   // the media box again where there is no trim box
};

// gtest calls this while it registers the suite, before any test body runs, so the fixture must be
// readable by then. The cases share one JPEG yet claim different pixel sizes: /Width and /Height
// come from the request, not from the image data. The last page of `spreads_rtl` asks for 0 × -5
// mm and 0 × 0 px and is raised to 1 mm (2.8346457 points) and 1 px each way.
std::vector<Golden> goldens() {
  const std::string jpg = base64(fixture("solid-8x8.jpg"));
  // The catalog follows mode, direction and spreads. Digital without spreads gives /SinglePage;
  // with spreads it gives /TwoPageRight for right to left and /TwoPageLeft for left to right.
  // Print writes neither /Direction nor /PageLayout.
  return {
      // Digital mode ignores the bleed; white space around the Base64 is not part of it.
      {"digital_one_page",
       ojson::array({page(210, 297, 3, 2480, 3508, "\n  " + jpg + " \t\n")}),
       "digital",
       "ltr",
       false,
       &kDigital,
       {"0.00 0.00 595.28 841.89"},
       {"0.00 0.00 595.28 841.89"}},
      // Print mode ignores direction and spreads.
      {"print_bleed_3mm",
       ojson::array({page(210, 297, 3, 2480, 3508, jpg)}),
       "print",
       "rtl",
       true,
       &kPrintBleed,
       {"0.00 0.00 612.28 858.90"},
       {"8.50 8.50 603.78 850.39"}},
      {"spreads_rtl",
       ojson::array(
           {page(210, 297, 0, 2480, 3508, jpg), page(25.4, 25.4, 5, 300, 300, jpg), page(0, -5, 0, 0, 0, jpg)}),
       "digital",
       "rtl",
       true,
       &kSpreadsRtl,
       {"0.00 0.00 595.28 841.89", "0.00 0.00 72.00 72.00", "0.00 0.00 2.83 2.83"},
       {"0.00 0.00 595.28 841.89", "0.00 0.00 72.00 72.00", "0.00 0.00 2.83 2.83"}},
      // "Print" and "RTL" are not the exact words: digital, left to right.
      {"spreads_ltr",
       ojson::array({page(182, 257, 0, 2150, 3035, jpg), page(100.5, 148, 0, 1187, 1748, jpg),
                     page(210, 297, 0, 2480, 3508, jpg)}),
       "Print",
       "RTL",
       true,
       &kSpreadsLtr,
       {"0.00 0.00 515.91 728.50", "0.00 0.00 284.88 419.53", "0.00 0.00 595.28 841.89"},
       {"0.00 0.00 515.91 728.50", "0.00 0.00 284.88 419.53", "0.00 0.00 595.28 841.89"}},
  };
}

class PdfGolden : public ::testing::TestWithParam<Golden> {};

// gtest finds this through the argument's namespace when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.label; }

// Gives two kinds of proof on one file: first the exact bytes, then what independent readers make
// of it. The byte comparison is an EXPECT, so after a mismatch the tools still run and tell a
// broken file from one that is merely different.
TEST_P(PdfGolden, WritesTheExactFileThatToolsAccept) {
  const Golden& g = GetParam();
  TempDir dir;
  // Neither of the two levels exists yet, so the export passes only if it makes the whole chain of
  // folders.
  const std::string out_dir = (dir / "out/nested").string();
  auto a = invoke("export_pdf_from_images", request(out_dir, "book.pdf", g.pages, g.mode, g.direction, g.spreads));
  ASSERT_TRUE(a.ok) << a.text;
  const fs::path file = fs::path(out_dir) / "book.pdf";
  EXPECT_EQ(ojson::parse(a.text), (ojson{{"path", file.string()}, {"skipped", false}}));
  const std::string jpeg = fixture("solid-8x8.jpg");
  // The expected text has 288 written into each image's /Length and counted into the offsets. With
  // a fixture of another size every case would differ in many places; stopping here names the
  // cause.
  ASSERT_EQ(jpeg.size(), 288u);
  const std::string bytes = read_file(file);
  EXPECT_EQ(bytes, assemble(*g.expected, jpeg));

  const std::string q = shell_quote(file.string());
  // qpdf exits with 2 on errors and 3 on warnings, so status 0 asks for both to be absent.
  auto check = run_tool("qpdf --check " + q);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

  // Boxes in points as a reader sees them, every page.
  const size_t n = g.pages.size();
  // With a page range given, pdfinfo prints the boxes for each page in the range, each line led by
  // its page number, instead of one set for the first page.
  auto info = run_tool("pdfinfo -f 1 -l " + std::to_string(n) + " -box " + q);
  ASSERT_EQ(info.status, 0) << info.out;
  // pdfinfo pads its columns with spaces. Squeezed to single ones, a line reads "Page 1 MediaBox:
  // 0.00 0.00 595.28 841.89", the form in which `media` and `trim` are written.
  const std::string seen = std::regex_replace(info.out, std::regex("[ ]+"), " ");
  EXPECT_NE(seen.find("Pages: " + std::to_string(n) + "\n"), std::string::npos) << info.out;
  for (size_t k = 0; k < n; ++k) {
    const std::string at = "Page " + std::to_string(k + 1) + " ";
    // The page number in front and the newline behind hold the match to the full line of this
    // page, so a box of another page or a longer number cannot pass for it.
    EXPECT_NE(seen.find(at + "MediaBox: " + g.media[k] + "\n"), std::string::npos) << at << "\n" << info.out;
    EXPECT_NE(seen.find(at + "TrimBox: " + g.trim[k] + "\n"), std::string::npos) << at << "\n" << info.out;
  }

  auto list = run_tool("pdfimages -list " + q);
  ASSERT_EQ(list.status, 0) << list.out;
  for (size_t k = 0; k < g.pages.size(); ++k) {
    // page, image number, type, the dictionary's width and height, colour, components, bits, encoding,
    // interpolation, object number.
    const unsigned w = std::max(1u, g.pages[k]["widthPx"].get<unsigned>());
    // As with the width, a request for 0 px is written into the image dictionary as 1.
    const unsigned h = std::max(1u, g.pages[k]["heightPx"].get<unsigned>());
    // Each page takes three object numbers from 3 on, in the order page, contents, image, so the
    // image of page index k is object 5 + 3k: 5, 8, 11. pdfimages counts pages from 1 and images
    // from 0. The leading newline ties the page number to the start of its row, and the closing 0
    // is the object's generation.
    std::regex row("\\n\\s*" + std::to_string(k + 1) + "\\s+" + std::to_string(k) + "\\s+image\\s+" +
                   std::to_string(w) + "\\s+" + std::to_string(h) + "\\s+rgb\\s+3\\s+8\\s+jpeg\\s+no\\s+" +
                   std::to_string(5 + 3 * k) + "\\s+0\\s");
    EXPECT_TRUE(std::regex_search(list.out, row)) << "page " << k + 1 << "\n" << list.out;
  }

  // `-j` writes a DCT image out as the JPEG stream it finds, without decoding it. Equality with
  // the fixture below therefore shows that the export embeds the bytes unchanged and does not
  // encode them again. The files are numbered from img-000.jpg.
  auto extract = run_tool("pdfimages -j " + q + " " + shell_quote((dir / "img").string()));
  ASSERT_EQ(extract.status, 0) << extract.out;
  for (size_t k = 0; k < g.pages.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "img-%03zu.jpg", k);
    EXPECT_EQ(read_file(dir / name), jpeg) << name;
  }
}

// The label ends the test's full name, as in
// Files/PdfGolden.WritesTheExactFileThatToolsAccept/digital_one_page, so a single case can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Files, PdfGolden, ::testing::ValuesIn(goldens()),
                         [](const auto& info) { return std::string(info.param.label); });

// Compares every pixel of the rendered page. An image drawn too small or out of place would leave
// white paper showing, so this covers the placement as well as the colour.
TEST(Pdf, SolidColourPageRendersInItsColour) {
  TempDir dir;
  // 25.4 mm is one inch: 36 pixels at 36 dpi.
  auto a = invoke(
      "export_pdf_from_images",
      request(dir.str(), "solid.pdf", ojson::array({page(25.4, 25.4, 0, 8, 8, base64(fixture("solid-8x8.jpg")))}),
              "digital", "ltr", false));
  ASSERT_TRUE(a.ok) << a.text;
  // `-singlefile` keeps the page number out of the output name, so the result is render.ppm.
  auto r = run_tool("pdftoppm -r 36 -singlefile " + shell_quote((dir / "solid.pdf").string()) + " " +
                    shell_quote((dir / "render").string()));
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string ppm = read_file(dir / "render.ppm");
  // `rfind` from position 0 can match only at the start, which makes this a prefix check. The
  // header pins raw RGB, 36 × 36 pixels and one byte per channel; the size check below and the `i
  // % 3` indexing rest on that.
  ASSERT_EQ(ppm.rfind("P6\n36 36\n255\n", 0), 0u) << ppm.substr(0, 20);
  const std::string px = ppm.substr(std::string("P6\n36 36\n255\n").size());
  ASSERT_EQ(px.size(), 36u * 36 * 3);
  const int want[3] = {199, 60, 19};  // the fixture's decoded colour
  int worst = 0;
  // The cast to unsigned char matters where plain char is signed: a red value of 199 would
  // otherwise read as -57.
  for (size_t i = 0; i < px.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<unsigned char>(px[i]) - want[i % 3]));
  // Bounds the worst of the 3888 channel values, not their mean, so one wrong pixel is enough to
  // fail. The slack of 3 leaves room for rounding in the JPEG decoding.
  EXPECT_LE(worst, 3);
}

// PDF numbers have no exponent form, so 1e-5 must come out as 0.00001 and 1e10 with all its zeros.
// The cases also ask for no decimal point on whole numbers, no sign on minus zero, and the digits
// of a float rather than the long tail it shows once widened to double.
TEST(Pdf, NumberFormat) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {595.0f, "595"},
      {72.0f, "72"},
      {595.2756f, "595.2756"},
      {8.503937f, "8.503937"},
      {2.8346457f, "2.8346457"},
      {0.5f, "0.5"},
      {-3.25f, "-3.25"},
      {1e-5f, "0.00001"},
      {123456.79f, "123456.79"},
      // Past the 32-bit range a whole number is no longer "equal to its truncation".
      {1e10f, "10000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(exporter::format_pdf_real(c.v), c.text) << c.v;
}

// Points are millimetres / 25.4 × 72. In print mode the bleed is added on both sides: 210 mm with
// 3 mm is 216 mm, or 612.28345 points, and the trim box runs from 8.503937 to 603.77954. A bleed
// of zero or less gives no trim box, yet a negative one still changes the size: 210 - 4 = 206 mm
// is 583.937 points.
TEST(Pdf, PageBoxArithmetic) {
  using exporter::PdfMode;
  struct Case {
    float w, h, bleed;
    PdfMode mode;
    const char* media;  // "W H"
    const char* trim;   // "" when there is none
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each side is clamped by itself, so 1 × 0.5 mm becomes 1 × 1 mm; zero, negative and NaN sides
  // end at 1 mm too. NaN can be tried only by this direct call, since JSON cannot write it. In the
  // last case the trim's far edge is taken from the clamped media: 2.8346457 - 0.56692916 =
  // 2.2677166.
  const Case cases[] = {
      {210, 297, 0, PdfMode::digital, "595.2756 841.8898", ""},
      {210, 297, 3, PdfMode::digital, "595.2756 841.8898", ""},
      {210, 297, 3, PdfMode::print, "612.28345 858.89764", "8.503937 8.503937 603.77954 850.3937"},
      {210, 297, 0, PdfMode::print, "595.2756 841.8898", ""},
      {210, 297, -2, PdfMode::print, "583.937 830.5512", ""},
      {25.4f, 25.4f, 0, PdfMode::digital, "72 72", ""},
      {1, 0.5f, 0, PdfMode::digital, "2.8346457 2.8346457", ""},
      {0, -40, 0, PdfMode::digital, "2.8346457 2.8346457", ""},
      {nan, nan, 0, PdfMode::digital, "2.8346457 2.8346457", ""},
      // The bleed alone is not clamped: the media is, from 0.2 + 0.4 mm.
      {0.2f, 0.2f, 0.2f, PdfMode::print, "2.8346457 2.8346457", "0.56692916 0.56692916 2.2677166 2.2677166"},
  };
  for (const auto& c : cases) {
    exporter::PdfPageInput p;
    p.width_mm = c.w;
    p.height_mm = c.h;
    p.bleed_mm = c.bleed;
    auto box = exporter::pdf_page_box(p, c.mode);
    // Compared as formatted text and without a tolerance, so a change in the last digit of the
    // float arithmetic shows here, as it would in the golden files.
    EXPECT_EQ(exporter::format_pdf_real(box.width) + " " + exporter::format_pdf_real(box.height), c.media)
        << c.w << "x" << c.h << " bleed " << c.bleed;
    std::string trim;
    if (box.trim)
      for (int i = 0; i < 4; ++i) trim += (i ? " " : "") + exporter::format_pdf_real((*box.trim)[i]);
    EXPECT_EQ(trim, c.trim) << c.w << "x" << c.h << " bleed " << c.bleed;
  }
}

// Only the first fault is reported, going page by page: in the second case page 3 is bad as well,
// but the message is about page 2. Pages are counted from 1 and Base64 offsets from 0, so the `*`
// in "QUJD*EVG" is at offset 4.
TEST(Pdf, Failures) {
  const std::string jpg = base64(fixture("solid-8x8.jpg"));
  struct Case {
    const char* label;
    ojson pages;
    const char* mode;
    const char* error;
  };
  // 1e39 is past the largest float, about 3.4e38, while 3e30 and 1e38 still fit one and are caught
  // by the 100000 mm limit alone. A page 100000 mm wide with 3 mm of bleed keeps to each single
  // limit, but together they make 100006 mm. A text of blanks counts as well-formed Base64 holding
  // nothing, hence the message about empty data.
  const Case cases[] = {
      {"no_pages", ojson::array(), "digital", "No pages provided for PDF export"},
      {"bad_base64_second_page",
       ojson::array({page(210, 297, 0, 8, 8, jpg), page(210, 297, 0, 8, 8, "QUJD*EVG"), page(210, 297, 0, 8, 8, "!")}),
       "digital", "Invalid JPEG base64 on page 2: invalid character '*' at offset 4"},
      {"unpadded", ojson::array({page(210, 297, 0, 8, 8, "QUI")}), "digital",
       "Invalid JPEG base64 on page 1: invalid length 3: not a multiple of 4"},
      {"empty_jpeg", ojson::array({page(210, 297, 0, 8, 8, jpg), page(210, 297, 0, 8, 8, "  ")}), "digital",
       "Empty JPEG data on page 2"},
      // Sizes that would put "inf" or absurd numbers into the file.
      {"width_overflows_float", ojson::array({page(1e39, 297, 0, 8, 8, jpg)}), "digital",
       "Invalid page size on page 1: widthMm must be a finite number of at most 100000 mm"},
      {"height_absurd", ojson::array({page(210, 297, 0, 8, 8, jpg), page(210, 3e30, 0, 8, 8, jpg)}), "digital",
       "Invalid page size on page 2: heightMm must be a finite number of at most 100000 mm"},
      {"bleed_absurd_in_print", ojson::array({page(210, 297, 1e38, 8, 8, jpg)}), "print",
       "Invalid page size on page 1: bleedMm must be a finite number of at most 100000 mm"},
      {"page_with_bleed_too_large", ojson::array({page(100000, 297, 3, 8, 8, jpg)}), "print",
       "Invalid page size on page 1: the page with its bleed must be at most 100000 mm wide and high"},
      // Base64 faults come first within a page, then the page's size.
      {"base64_before_size", ojson::array({page(1e39, 297, 0, 8, 8, "****")}), "digital",
       "Invalid JPEG base64 on page 1: invalid character '*' at offset 0"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The folder does not exist before the call; only so can the check below tell that the command
    // made it.
    const fs::path out = dir / "made";
    auto a = invoke("export_pdf_from_images", request(out.string(), "x.pdf", c.pages, c.mode, "ltr", false));
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text, c.error) << c.label;
    EXPECT_TRUE(fs::is_directory(out)) << c.label;  // the folder is made before anything else
    EXPECT_FALSE(fs::exists(out / "x.pdf")) << c.label;
  }
  // A huge bleed is ignored in digital mode, as the bleed is.
  TempDir dir;
  auto a = invoke("export_pdf_from_images", request(dir.str(), "x.pdf", ojson::array({page(210, 297, 1e39, 8, 8, jpg)}),
                                                    "digital", "ltr", false));
  EXPECT_TRUE(a.ok) << a.text;
}

// The steps share one folder and their order matters. `book.pdf` has to be there with its old text
// for the skip, and there at all for the numbering; then it is overwritten, and at the end it
// serves as a plain file standing where a folder is wanted.
TEST(Pdf, ConflictsAndFileSystemFailures) {
  const std::string jpg = base64(fixture("solid-8x8.jpg"));
  const ojson one = ojson::array({page(210, 297, 0, 8, 8, jpg)});
  TempDir dir;
  write_file(dir / "book.pdf", "old");

  // An empty page list is an error elsewhere. Success here shows that the skip is decided before
  // the pages are looked at.
  auto skipped =
      invoke("export_pdf_from_images", request(dir.str(), "book.pdf", ojson::array(), "digital", "ltr", false, "skip"));
  ASSERT_TRUE(skipped.ok) << skipped.text;
  EXPECT_EQ(ojson::parse(skipped.text), (ojson{{"path", (dir / "book.pdf").string()}, {"skipped", true}}));
  EXPECT_EQ(read_file(dir / "book.pdf"), "old");

  // The number goes before the extension, and the answer has to give the name really used, since
  // the caller asked for another.
  auto numbered =
      invoke("export_pdf_from_images", request(dir.str(), "book.pdf", one, "digital", "ltr", false, "autoNumber"));
  ASSERT_TRUE(numbered.ok) << numbered.text;
  EXPECT_EQ(ojson::parse(numbered.text), (ojson{{"path", (dir / "book_1.pdf").string()}, {"skipped", false}}));
  EXPECT_EQ(read_file(dir / "book_1.pdf").substr(0, 8), "%PDF-1.7");

  auto overwritten = invoke("export_pdf_from_images", request(dir.str(), "book.pdf", one, "digital", "ltr", false));
  ASSERT_TRUE(overwritten.ok) << overwritten.text;
  EXPECT_EQ(read_file(dir / "book.pdf").substr(0, 8), "%PDF-1.7");

  // The overwrite strategy replaces files, not folders. The message ends with the system's own
  // text for the error.
  fs::create_directories(dir / "taken.pdf");
  auto into_folder = invoke("export_pdf_from_images", request(dir.str(), "taken.pdf", one, "digital", "ltr", false));
  EXPECT_FALSE(into_folder.ok);
  EXPECT_EQ(into_folder.text, "Write PDF failed: Is a directory");

  auto under_file = invoke("export_pdf_from_images",
                           request((dir / "book.pdf" / "sub").string(), "x.pdf", one, "digital", "ltr", false));
  EXPECT_FALSE(under_file.ok);
  EXPECT_EQ(under_file.text, "Create dir failed: Not a directory");
}

// These faults are found while the arguments are read, before the command does any work. That is
// the difference from the failures above, where the output folder is already made; the last check
// of this test confirms it for all the calls at once.
TEST(Pdf, ArgumentErrors) {
  const std::string prefix = "invalid args `pages` for command `export_pdf_from_images`: ";
  // The empty JPEG text does no harm, because no call here gets as far as using the pages.
  ojson good = page(210, 297, 0, 8, 8, "");
  // Like `with` below, it changes a copy, so `good` stays whole and a case has just the fault it
  // names.
  auto without = [&](const char* field) {
    ojson p = good;
    p.erase(field);
    return p;
  };
  auto with = [&](const char* field, ojson v) {
    ojson p = good;
    p[field] = std::move(v);
    return p;
  };
  struct Case {
    ojson pages;
    std::string reason;
  };
  // A whole number out of range is an "invalid value", while a number of the wrong kind or another
  // JSON type is an "invalid type". 4294967296 is 2^32, one more than a u32 can hold.
  const Case cases[] = {
      {ojson::array({without("bleedMm")}), "missing field `bleedMm`"},
      {ojson::array({good, without("jpgBase64")}), "missing field `jpgBase64`"},
      {ojson::array({with("widthPx", -1)}), "invalid value: integer `-1`, expected u32"},
      {ojson::array({with("heightPx", 4294967296ull)}), "invalid value: integer `4294967296`, expected u32"},
      {ojson::array({with("widthPx", 1.5)}), "invalid type: floating point `1.5`, expected u32"},
      {ojson::array({with("widthMm", "210")}), "invalid type: string \"210\", expected f32"},
      {ojson::array({with("jpgBase64", 7)}), "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = invoke("export_pdf_from_images", request("/nonexistent/never", "x.pdf", c.pages, "digital", "ltr", false));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, prefix + c.reason);
  }
  // A repeated field, which a JSON object builder cannot produce.
  auto d = call(export_router(), "export_pdf_from_images",
                R"({"outputDir":"/nonexistent/never","filename":"x.pdf","pages":[{"jpgBase64":"","widthPx":1,)"
                R"("widthPx":2,"heightPx":1,"widthMm":1,"heightMm":1,"bleedMm":0}],"mode":"digital",)"
                R"("readingDirection":"ltr","spreadLayout":false,"conflictStrategy":"overwrite"})");
  EXPECT_EQ(d.answer.text, prefix + "duplicate field `widthPx`");
  // Extra fields are ignored; a missing top-level key names that key.
  ojson extra = good;
  extra["note"] = "ignored";
  ojson req = request("/nonexistent/never", "x.pdf", ojson::array({extra}), "digital", "ltr", false);
  req.erase("conflictStrategy");
  auto m = invoke("export_pdf_from_images", req);
  // The answer is about `conflictStrategy` and not `pages`, although the page carries the extra
  // `note`.
  EXPECT_EQ(m.text,
            "invalid args `conflictStrategy` for command `export_pdf_from_images`: command export_pdf_from_images "
            "missing required key conflictStrategy");
  EXPECT_FALSE(fs::exists("/nonexistent/never"));
}

}  // namespace
}  // namespace bx::test

/*
 * Builds a PDF in memory in two passes and writes it. The first pass of build_pdf computes the
 * text, lengths and file offsets of all objects without decoding an image; the second copies that
 * text into one buffer, reserves room there for Base64 pages and refers to raw pages where they
 * lie. Faults in the pages are thrown only after decoding, so nothing reaches the disk unless the
 * whole document was built. run_pdf_export resolves the target name first and builds nothing for a
 * skipped file.
 */
#include "exporter/pdf.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/base64.h"

namespace bx::exporter {

namespace {

constexpr float kPointsPerInch = 72.0f;
constexpr float kMmPerInch = 25.4f;

// Truncation to a 32-bit integer that saturates, NaN giving 0.
int32_t trunc_i32(float v) {
  if (std::isnan(v)) return 0;
  // The largest int32, 2147483647, has no exact float, so the test is against 2^31 itself; casting
  // a value outside the range would be undefined.
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Lifts zero, negative and NaN sizes to 1 mm, so layout gets a usable box even for a NaN size that
// is refused afterwards.
float at_least_one(float mm) { return std::isnan(mm) ? 1.0f : (mm < 1.0f ? 1.0f : mm); }

// Multiplies before dividing, because the order can change the last bits of the float. 210 mm
// gives 15120 and then about 595.28 points.
float mm_to_points(float mm) {
  const float scaled = mm * kPointsPerInch;
  return scaled / kMmPerInch;
}

// Why a page's millimetre sizes cannot make a sound page, if they cannot.
std::optional<std::string> size_fault(const PdfPageInput& p, PdfMode mode) {
  auto bad = [](float v) { return !std::isfinite(v) || v > kMaxPageMm; };
  const char* limit = "must be a finite number of at most 100000 mm";
  if (bad(p.width_mm)) return fmt::format("widthMm {}", limit);
  if (bad(p.height_mm)) return fmt::format("heightMm {}", limit);
  if (mode == PdfMode::print) {
    if (bad(p.bleed_mm)) return fmt::format("bleedMm {}", limit);
    // The sum is tested as well as its parts: 99999 mm with a bleed of 3 mm passes each single
    // test but makes 100005 mm.
    const float d = p.bleed_mm + p.bleed_mm;
    if (bad(p.width_mm + d) || bad(p.height_mm + d))
      return std::string("the page with its bleed must be at most 100000 mm wide and high");
  }
  return std::nullopt;
}

void append_real(std::string& out, float v) { out += format_pdf_real(v); }

// Appends three consecutive objects: the page, its content stream at page_obj + 1 and its image at
// page_obj + 2. base is the file position at which out begins, so the recorded offsets are
// absolute.
void append_page_objects(std::string& out, uint32_t page_obj, const PdfPageBox& box, const PdfPageInput& page,
                         size_t jpeg_len, std::array<size_t, 3>& offsets, size_t base) {
  offsets[0] = base + out.size();
  fmt::format_to(std::back_inserter(out), "{} 0 obj\n<<\n  /Type /Page\n  /Parent 2 0 R\n  /MediaBox [0 0 ", page_obj);
  append_real(out, box.width);
  out += ' ';
  append_real(out, box.height);
  out += "]\n";
  if (box.trim) {
    out += "  /TrimBox [";
    for (int i = 0; i < 4; ++i) {
      if (i) out += ' ';
      append_real(out, (*box.trim)[i]);
    }
    out += "]\n";
  }
  fmt::format_to(
      std::back_inserter(out),
      "  /Resources <<\n    /XObject <<\n      /Im0 {} 0 R\n    >>\n  >>\n  /Contents {} 0 R\n>>\nendobj\n\n",
      page_obj + 2, page_obj + 1);

  // The matrix stretches the unit square in which an image is drawn to the full page box. Length
  // counts just this text, not the line break before endstream.
  std::string content = "q\n";
  append_real(content, box.width);
  content += " 0 0 ";
  append_real(content, box.height);
  content += " 0 0 cm\n/Im0 Do\nQ";
  offsets[1] = base + out.size();
  fmt::format_to(std::back_inserter(out), "{} 0 obj\n<<\n  /Length {}\n>>\nstream\n{}\nendstream\nendobj\n\n",
                 page_obj + 1, content.size(), content);

  // The image object is left open after "stream": build_pdf places the JPEG bytes next and closes
  // it with kStreamEnd. Pixel sizes of 0 are written as 1.
  offsets[2] = base + out.size();
  fmt::format_to(std::back_inserter(out),
                 "{} 0 obj\n<<\n  /Length {}\n  /Type /XObject\n  /Subtype /Image\n  /Filter /DCTDecode\n"
                 "  /Width {}\n  /Height {}\n  /ColorSpace /DeviceRGB\n  /BitsPerComponent 8\n>>\nstream\n",
                 page_obj + 2, jpeg_len, page.width_px == 0 ? 1 : page.width_px,
                 page.height_px == 0 ? 1 : page.height_px);
}

// The length has to match the literal: 9 bytes of version line, 5 of comment, 2 line breaks. The
// four bytes above 127 mark the file as binary.
constexpr std::string_view kHeader{"%PDF-1.7\n%\x80\x80\x80\x80\n\n", 16};
constexpr std::string_view kStreamEnd = "\nendstream\nendobj\n\n";

}  // namespace

PdfPageBox pdf_page_box(const PdfPageInput& page, PdfMode mode) {
  float w = page.width_mm;
  float h = page.height_mm;
  if (mode == PdfMode::print) {
    const float d = page.bleed_mm + page.bleed_mm;
    w = w + d;
    h = h + d;
  }
  PdfPageBox box;
  box.width = mm_to_points(at_least_one(w));
  box.height = mm_to_points(at_least_one(h));
  // The trim box lies inside the page by the bleed on each side. A 210 mm width with 3 mm bleed
  // gives a 216 mm page, about 612.28 points, trimmed from about 8.50 to 603.78.
  if (mode == PdfMode::print && page.bleed_mm > 0.0f) {
    const float b = mm_to_points(page.bleed_mm);
    box.trim = std::array<float, 4>{b, b, box.width - b, box.height - b};
  }
  return box;
}

std::string format_pdf_real(float v) {
  const int32_t i = trunc_i32(v);
  if (static_cast<float>(i) == v) return fmt::format("{}", i);
  char buf[64];
  // Fixed notation is required because PDF numbers have no exponent form.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

size_t PdfFile::size() const {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  return total;
}

PdfFile build_pdf(std::span<const PdfPageInput> pages, const PdfOptions& options) {
  if (pages.empty()) throw ExportError("No pages provided for PDF export");
  const size_t n = pages.size();

  // Lay the whole file out first so that every JPEG can be decoded straight
  // into its place, the pages side by side.
  struct Slot {
    std::string_view b64;  // when the page came as Base64
    size_t prefix_at = 0;  // file offset of the page's first object
    std::string prefix;    // page, content and image dictionary up to "stream\n"
    size_t data_at = 0;
    size_t data_len = 0;
    std::optional<std::string> size_fault;
  };
  std::vector<Slot> slots(n);
  // Indexed by object number: 0 heads the free list, 1 is the catalog, 2 the page tree, and pages
  // start at 3. Two pages need 9 entries.
  std::vector<size_t> offsets(3 * n + 3, 0);
  size_t pos = kHeader.size();
  for (size_t k = 0; k < n; ++k) {
    Slot& s = slots[k];
    const ByteInput& jpg = pages[k].jpg;
    if (jpg.raw) {
      s.data_len = jpg.bytes.size();
    } else {
      s.b64 = trim_space(jpg.text);
      // Text whose size cannot be determined reserves nothing; the decoding pass below reports its
      // fault.
      s.data_len = decoded_size(s.b64).value_or(0);
    }
    // Kept rather than thrown, so that a fault on an earlier page, or in this page's image data,
    // is reported first.
    s.size_fault = size_fault(pages[k], options.mode);
    const PdfPageBox box = pdf_page_box(pages[k], options.mode);
    std::array<size_t, 3> obj{};
    const auto page_obj = static_cast<uint32_t>(3 + 3 * k);
    append_page_objects(s.prefix, page_obj, box, pages[k], s.data_len, obj, pos);
    for (int i = 0; i < 3; ++i) offsets[page_obj + i] = obj[i];
    s.prefix_at = pos;
    s.data_at = pos + s.prefix.size();
    pos = s.data_at + s.data_len + kStreamEnd.size();
  }

  std::string tail;
  // Objects 2 and 1 follow the pages in the file. Their order is free because the cross-reference
  // table finds them by offset.
  offsets[2] = pos;
  tail += "2 0 obj\n<<\n  /Type /Pages\n  /Kids [";
  for (size_t k = 0; k < n; ++k) fmt::format_to(std::back_inserter(tail), "{}{} 0 R", k ? " " : "", 3 + 3 * k);
  fmt::format_to(std::back_inserter(tail), "]\n  /Count {}\n>>\nendobj\n\n", n);
  offsets[1] = pos + tail.size();
  tail += "1 0 obj\n<<\n  /Type /Catalog\n  /Pages 2 0 R\n";
  if (options.mode == PdfMode::digital) {
    tail += options.rtl ? "  /ViewerPreferences <<\n    /Direction /R2L\n  >>\n"
                        : "  /ViewerPreferences <<\n    /Direction /L2R\n  >>\n";
    const char* layout = !options.spread_layout ? "SinglePage" : (options.rtl ? "TwoPageRight" : "TwoPageLeft");
    fmt::format_to(std::back_inserter(tail), "  /PageLayout /{}\n", layout);
  }
  tail += ">>\nendobj\n\n";
  const size_t xref_at = pos + tail.size();
  const size_t objects = 3 * n + 3;
  fmt::format_to(std::back_inserter(tail), "xref\n0 {}\n0000000000 65535 f\r\n", objects);
  // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, a letter and the
  // two-byte line end. Readers seek by that size.
  for (size_t obj = 1; obj < objects; ++obj)
    fmt::format_to(std::back_inserter(tail), "{:010} 00000 n\r\n", offsets[obj]);
  fmt::format_to(std::back_inserter(tail), "trailer\n<<\n  /Size {}\n  /Root 1 0 R\n>>\nstartxref\n{}\n%%EOF", objects,
                 xref_at);

  size_t borrowed = 0;
  for (size_t k = 0; k < n; ++k)
    if (pages[k].jpg.raw) borrowed += slots[k].data_len;
  PdfFile out;
  // Has to equal the sum of all lengths passed to own below, which does not check the bound. Raw
  // pages are subtracted because they are never copied.
  const size_t owned_size = pos + tail.size() - borrowed;
  try {
    out.owned = std::make_unique_for_overwrite<char[]>(owned_size);
  } catch (const std::bad_alloc&) {
    throw ExportError(fmt::format("Not enough memory for a PDF of {} bytes", pos + tail.size()));
  }
  char* o = out.owned.get();
  // Owned stretches follow each other in `owned`: one piece until a borrowed page.
  auto own = [&](size_t length) {
    char* at = o;
    o += length;
    if (!out.pieces.empty() && out.pieces.back().data() + out.pieces.back().size() == at)
      out.pieces.back() = std::string_view(out.pieces.back().data(), out.pieces.back().size() + length);
    else
      out.pieces.emplace_back(at, length);
    return at;
  };
  auto own_text = [&](std::string_view text) { std::memcpy(own(text.size()), text.data(), text.size()); };
  own_text(kHeader);
  std::vector<Base64Job> jobs(n);
  for (size_t k = 0; k < n; ++k) {
    const Slot& s = slots[k];
    own_text(s.prefix);
    const ByteInput& jpg = pages[k].jpg;
    if (jpg.raw) {
      // Nothing to decode, so the job is marked good for the fault check below.
      jobs[k].ok = true;
      out.pieces.emplace_back(reinterpret_cast<const char*>(jpg.bytes.data()), jpg.bytes.size());
    } else {
      jobs[k] = Base64Job{s.b64, std::span<uint8_t>(reinterpret_cast<uint8_t*>(own(s.data_len)), s.data_len)};
    }
    own_text(kStreamEnd);
  }
  own_text(tail);

  // Fills the places reserved above; until it returns, those pieces refer to uninitialised memory.
  decode_base64_jobs(jobs);
  // Faults are reported as a page-by-page pass would meet them.
  for (size_t k = 0; k < n; ++k) {
    if (!jobs[k].ok)
      throw ExportError(fmt::format("Invalid JPEG base64 on page {}: {}", k + 1, describe_base64_fault(slots[k].b64)));
    if (slots[k].data_len == 0) throw ExportError(fmt::format("Empty JPEG data on page {}", k + 1));
    if (slots[k].size_fault)
      throw ExportError(fmt::format("Invalid page size on page {}: {}", k + 1, *slots[k].size_fault));
  }
  return out;
}

ExportResult run_pdf_export(std::string_view output_dir, std::string_view filename, std::span<const PdfPageInput> pages,
                            const PdfOptions& options, ConflictStrategy strategy) {
  const Resolution r = prepare_export(output_dir, filename, strategy);
  if (r.kind == Resolution::Kind::skip) return {r.path, true};
  const PdfFile pdf = build_pdf(pages, options);
  // The pieces point into pdf.owned and into the request's raw pages, so both have to stay alive
  // until the write is done.
  write_whole_file(r.path, pdf.pieces, "Write PDF failed: ");
  return {r.path, false};
}

}  // namespace bx::exporter

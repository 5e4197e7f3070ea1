// Times the export commands end to end through the router, the way the
// bridge calls them: argument parsing, Base64 decoding, the work and the
// writes. Prints one line of figures per run.
//
//   bench_export pdf DIR_OF_JPEGS OUT_DIR        whole command through the router
//   bench_export pdf-body DIR_OF_JPEGS OUT_DIR   the writer alone (Base64 decoding included),
//                                                after the request has been parsed
//   bench_export webtoon DIR_OF_PNGS OUT_DIR [SLICE_HEIGHT]
#include <sodium.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "app/router.h"
#include "common/json.h"
#include "exporter/pdf.h"

namespace fs = std::filesystem;

namespace {

// Turns the callback answer into a future the main thread can wait on. The promise can be set
// once, so a second resolve or reject would throw, as would a second call of future(). The bool
// tells a result from an error text.
class WaitingResponder : public bx::fw::Responder {
 public:
  void resolve(std::string v) override { done_.set_value({true, std::move(v)}); }
  void reject(std::string t) override { done_.set_value({false, std::move(t)}); }
  std::future<std::pair<bool, std::string>> future() { return done_.get_future(); }

 private:
  std::promise<std::pair<bool, std::string>> done_;
};

// Reads raw bytes without skipping whitespace; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void append_base64(std::string& out, const std::string& bytes) {
  const size_t at = out.size();
  // The length sodium gives includes a closing NUL: 3 bytes need 4 characters plus 1. The encoder
  // writes straight into the grown string, and pop_back then drops the NUL so that more JSON can
  // follow.
  out.resize(at + sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data() + at, out.size() - at, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
}

// Directory order is unspecified, so sorting fixes the page order. It compares names as text:
// page10 comes before page2 unless numbers are zero-padded. Every direct entry is taken as an
// input.
std::vector<fs::path> inputs(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Field is the line's label with its colon, such as "VmRSS:". stol skips the blanks after it and
// stops at the unit. Gives -1 if no line matches.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_export pdf|webtoon IN_DIR OUT_DIR [SLICE_HEIGHT]\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const std::string kind = argv[1];
  const auto files = inputs(argv[2]);
  const std::string out_dir = argv[3];
  // Deletes everything under OUT_DIR before the inputs are read, so it must not be or contain
  // IN_DIR.
  fs::remove_all(out_dir);

  // The request as the page would send it.
  std::string payload;
  size_t input_bytes = 0;
  // Only these two words choose the PDF request; any other kind builds the webtoon one.
  const bool pdf = kind == "pdf" || kind == "pdf-body";
  if (pdf) {
    payload = "{\"outputDir\":" + bx::json::quoted(out_dir) + ",\"filename\":\"book.pdf\",\"pages\":[";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string jpg = read_file(files[i]);
      input_bytes += jpg.size();
      payload += i ? ",{\"jpgBase64\":\"" : "{\"jpgBase64\":\"";
      append_base64(payload, jpg);
      // Every page claims the same size whatever its JPEG holds: A4 at 300 dpi, as 210 / 25.4 ×
      // 300 ≈ 2480 and 297 / 25.4 × 300 ≈ 3508.
      payload += "\",\"widthPx\":2480,\"heightPx\":3508,\"widthMm\":210,\"heightMm\":297,\"bleedMm\":3}";
    }
    payload +=
        "],\"mode\":\"print\",\"readingDirection\":\"rtl\",\"spreadLayout\":true,\"conflictStrategy\":\"overwrite\"}";
  } else {
    // Goes into the JSON unquoted, so the argument must be a plain number.
    const std::string slice = argc > 4 ? argv[4] : "1280";
    payload = "{\"dir\":" + bx::json::quoted(out_dir) +
              ",\"baseName\":\"ch01_wt\",\"ext\":\"jpg\",\"jpgQuality\":90,"
              "\"sliceHeight\":" +
              slice + ",\"pageImagesBase64\":[";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string png = read_file(files[i]);
      input_bytes += png.size();
      payload += i ? ",\"" : "\"";
      append_base64(payload, png);
      payload += '"';
    }
    payload += "],\"conflictStrategy\":\"overwrite\"}";
  }
  bx::Payload padded = bx::make_payload(payload);
  const size_t payload_bytes = payload.size();
  // Swapping with an empty temporary frees the buffer now, where clear() would keep its capacity.
  // The size is taken just before for the report.
  std::string().swap(payload);

  if (kind == "pdf-body") {
    // The strings read from the document are views into the parser's memory, so the parser must
    // outlive their use by the export.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array list;
    // A non-zero error code counts as true, and the second lookup runs only if the parse
    // succeeded.
    if (parser.parse(padded->text).get(root) || root["pages"].get_array().get(list)) {
      std::fprintf(stderr, "cannot read the request back\n");
      return 1;
    }
    std::vector<bx::exporter::PdfPageInput> pages;
    for (simdjson::dom::element e : list) {
      bx::exporter::PdfPageInput p;
      // Still Base64 text at this point; decoding falls inside the timed call.
      p.jpg = bx::ByteInput::of_text(e["jpgBase64"].get_string().value());
      // These repeat the page sizes written in the request above and must change together with
      // them, or the two PDF modes measure different work.
      p.width_px = 2480;
      p.height_px = 3508;
      p.width_mm = 210;
      p.height_mm = 297;
      p.bleed_mm = 3;
      pages.push_back(p);
    }
    bx::exporter::PdfOptions options{bx::exporter::PdfMode::print, true, true};
    const long rss_before = status_kib("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    bx::exporter::run_pdf_export(out_dir, "book.pdf", pages, options, bx::exporter::ConflictStrategy::overwrite);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The peak mark is not reset in this mode, so it also covers building and parsing the request.
    std::printf("%s pages=%zu seconds=%.3f rss_before_MB=%.0f peak_rss_MB=%.0f\n", kind.c_str(), pages.size(), secs,
                rss_before / 1024.0, status_kib("VmHWM:") / 1024.0);
    return 0;
  }

  bx::Router router(bx::command_table());
  auto responder = std::make_shared<WaitingResponder>();
  // Taken before dispatch, while the responder is at hand; the shared pointer lets the invocation
  // hold it as well.
  auto answer = responder->future();
  bx::fw::Invocation inv{pdf ? "export_pdf_from_images" : "export_webtoon_slices", std::move(padded), "main",
                         responder};
  // The webtoon figure is the command's own peak: building the request above
  // peaks higher than the streamed export, so the mark starts here.
  if (!pdf) std::ofstream("/proc/self/clear_refs") << "5";
  const long rss_before = status_kib("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  router.dispatch_command(inv);
  inv.payload.reset();  // the task holds its own reference, as with the bridge
  // Blocks until the command resolves or rejects; on rejection value holds the error text.
  auto [ok, value] = answer.get();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Runs after the time is taken, so draining does not count in the seconds.
  router.drain();
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", value.c_str());
    return 1;
  }
  const long peak = status_kib("VmHWM:");
  // Sizes marked input and payload are in units of 10^6 bytes, the resident ones in KiB / 1024.
  // Base64 makes the payload about 4/3 of the input: 300 MB of pictures give some 400 MB.
  std::printf("%s pages=%zu input_MB=%.1f payload_MB=%.1f seconds=%.3f rss_before_MB=%.0f peak_rss_MB=%.0f",
              kind.c_str(), files.size(), input_bytes / 1e6, payload_bytes / 1e6, secs, rss_before / 1024.0,
              peak / 1024.0);
  // Printed only where the peak mark was reset; for pdf the peak may stem from building the
  // request.
  if (!pdf) std::printf(" command_peak_over_before_MB=%.0f", (peak - rss_before) / 1024.0);
  std::printf("\n");
  return 0;
}

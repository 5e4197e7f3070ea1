#include "exporter/webtoon.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <optional>

#include "common/base64.h"
#include "common/parallel.h"
#include "imaging/composite.h"

namespace bx::exporter {

namespace {

bool is_jpeg_ext(std::string_view ext) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string e = lower(ext);
  return e == "jpg" || e == "jpeg";
}

// Decodes every page, several at once; a failure is reported as the first
// page in order that fails would report it.
std::vector<img::Image> decode_pages(std::span<const ByteInput> inputs) {
  const size_t n = inputs.size();
  std::vector<img::Image> pages(n);
  std::vector<std::optional<std::string>> faults(n);
  parallel_for(n, [&](size_t k) {
    std::vector<uint8_t> decoded;
    std::span<const uint8_t> bytes = inputs[k].bytes;
    try {
      if (!inputs[k].raw) {
        decoded = decode_base64(inputs[k].text);
        bytes = decoded;
      }
    } catch (const Base64Error& e) {
      faults[k] = fmt::format("Base64 decode failed: {}", e.what());
      return;
    } catch (const std::bad_alloc&) {
      faults[k] = "Base64 decode failed: out of memory";
      return;
    }
    try {
      auto format = img::format_from_bytes(bytes);
      if (!format) {
        faults[k] = "Image decode failed: the image format could not be determined";
        return;
      }
      pages[k] = img::decode(bytes, *format);
    } catch (const img::ImageError& e) {
      faults[k] = fmt::format("Image decode failed: {}", e.what());
    } catch (const std::bad_alloc&) {
      faults[k] = "Image decode failed: out of memory";
    }
  });
  for (auto& f : faults)
    if (f) throw ExportError(*f);
  return pages;
}

}  // namespace

std::string slice_name(std::string_view base_name, uint64_t index, std::string_view ext) {
  return fmt::format("{}_{:03}.{}", base_name, index, ext);
}

StripLayout strip_layout(std::span<const img::Image> pages) {
  StripLayout l;
  for (const auto& p : pages) l.width = std::max(l.width, p.width);
  uint64_t y = 0;
  for (const auto& p : pages) {
    l.x.push_back((static_cast<int64_t>(l.width) - static_cast<int64_t>(p.width)) / 2);
    l.y.push_back(y);
    y += p.height;
  }
  l.height = std::max<uint64_t>(1, y);
  return l;
}

img::Image compose_slice(std::span<const img::Image> pages, const StripLayout& layout, uint64_t top, uint32_t rows) {
  img::Image slice;
  slice.width = layout.width;
  slice.height = rows;
  slice.channels = 4;
  // Starts fully transparent black, like the strip.
  slice.pixels.assign(static_cast<size_t>(layout.width) * rows * 4, 0);
  for (size_t k = 0; k < pages.size(); ++k) {
    const uint64_t py = layout.y[k];
    if (py >= top + rows || py + pages[k].height <= top) continue;
    img::composite_over(slice, pages[k], layout.x[k], static_cast<int64_t>(py) - static_cast<int64_t>(top));
  }
  return slice;
}

std::vector<std::filesystem::path> run_webtoon_export(const WebtoonRequest& req) {
  std::vector<img::Image> pages = decode_pages(req.pages);
  if (pages.empty()) throw ExportError("No pages provided for Webtoon export");
  create_export_dir(req.dir);

  const StripLayout layout = strip_layout(pages);
  const int quality = std::clamp<int>(req.jpg_quality, 40, 100);
  const uint32_t s = std::max(req.slice_height, kWebtoonMinSliceHeight);
  const bool jpeg = is_jpeg_ext(req.ext);

  std::vector<std::filesystem::path> written;
  uint64_t index = 0;
  size_t released = 0;  // pages before this one are no longer needed
  for (uint64_t top = 0; top < layout.height; top += s) {
    ++index;
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(s, layout.height - top));
    const std::string name = slice_name(req.base_name, index, req.ext);
    const Resolution r = resolve_export_path(req.dir, name, req.strategy);
    if (r.kind == Resolution::Kind::too_many) throw ExportError("Too many colliding filenames");
    if (r.kind == Resolution::Kind::write) {
      img::Image slice;
      try {
        slice = compose_slice(pages, layout, top, rows);
      } catch (const std::bad_alloc&) {
        throw ExportError(
            fmt::format("Not enough memory to compose slice {} ({} x {} pixels)", index, layout.width, rows));
      }
      std::vector<uint8_t> encoded;
      try {
        encoded = jpeg ? img::encode_jpeg(slice, quality) : img::encode_png(slice);
      } catch (const img::ImageError& e) {
        throw ExportError(fmt::format("Webtoon {} encode failed: {}", jpeg ? "JPG" : "PNG", e.what()));
      } catch (const std::bad_alloc&) {
        throw ExportError(fmt::format("Webtoon {} encode failed: out of memory", jpeg ? "JPG" : "PNG"));
      }
      slice = {};
      write_whole_file(r.path, encoded, "Write slice failed: ");
      written.push_back(r.path);
    }
    // A page wholly above the next slice is done with: give its memory back.
    while (released < pages.size() && layout.y[released] + pages[released].height <= top + rows) {
      pages[released] = {};
      ++released;
    }
  }
  return written;
}

}  // namespace bx::exporter

/*
 * Turns the arguments of interface commands into calls on the export writers, and their results
 * into JSON text. The commands that write or encode read their arguments first, outside
 * answer_errors, so a malformed argument ends the call before a folder or file is touched; the
 * work then runs in a lambda, where answer_errors deals with an ExportError. Names and image data
 * are largely views borrowed from the request, so they must not be kept past the call.
 * encode_export_page leaves its bytes in the shared staged_bytes() store and answers a handle,
 * which release_staged_bytes gives back.
 */
#include "exporter/commands.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "common/json.h"
#include "common/staged_bytes.h"
#include "exporter/image_export.h"
#include "exporter/page_encode.h"
#include "exporter/pdf.h"
#include "exporter/webtoon.h"
#include "framework/dialogs.h"

namespace bx {

namespace exporter {

std::string export_result_json(const ExportResult& result) {
  std::string out;
  json::ObjectWriter(out).text("path", path_text(result.path)).boolean("skipped", result.skipped).close();
  return out;
}

}  // namespace exporter

namespace {

using exporter::parse_conflict_strategy;

float as_f32(double d) {
  // The float nearest to d, overflowing to infinity as a float conversion does.
  constexpr double kHalfwayPastMax = 0x1.ffffffp127;
  // The bound lies midway between the largest float, 0x1.fffffep127, and 2^128. A tie rounds to
  // even, which is upwards, so >= sends the midpoint itself to infinity. A width of 3.5e38 becomes
  // infinity and is refused later by the PDF writer's size check.
  if (d >= kHalfwayPastMax) return std::numeric_limits<float>::infinity();
  if (d <= -kHalfwayPastMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// One element of `pages`, read field by field so that a repeated, missing or
// mistyped field is named the way the argument errors name it.
exporter::PdfPageInput read_pdf_page(const Args& args, simdjson::dom::element e) {
  static constexpr std::string_view kKey = "pages";
  simdjson::dom::object obj;
  if (e.get_object().get(obj) != simdjson::SUCCESS) args.fail(kKey, Args::invalid_type(e, "struct PdfPageInput"));
  exporter::PdfPageInput page;
  static constexpr std::string_view kFields[] = {"jpgBase64", "widthPx", "heightPx", "widthMm", "heightMm", "bleedMm"};
  // Indexed like kFields, as are the cases of the switch below: a new field has to be added to all
  // three and to both loop bounds.
  bool seen[6] = {};
  for (auto field : obj) {
    int which = -1;
    for (int i = 0; i < 6; ++i)
      if (field.key == kFields[i]) which = i;
    // Unknown fields are passed over, even when repeated.
    if (which < 0) continue;
    // Checked before the value is read, so a repeated field is reported as a duplicate even if its
    // second value has the wrong type.
    if (seen[which]) args.fail(kKey, fmt::format("duplicate field `{}`", kFields[which]));
    seen[which] = true;
    simdjson::dom::element v = field.value;
    switch (which) {
      case 0:
        page.jpg = args.bytes_in(kKey, v);
        break;
      case 1:
      case 2: {
        uint32_t& dst = which == 1 ? page.width_px : page.height_px;
        // A negative number is not a uint64, so it reaches the signed branch and is reported as an
        // invalid value. 4294967296 fails the same way, one past the u32 range, while 2.5 or a
        // string is reported as a wrong type.
        if (v.is_uint64()) {
          uint64_t u = v.get_uint64().value_unsafe();
          if (u > 0xFFFFFFFFu) args.fail(kKey, Args::invalid_value(v, "u32"));
          dst = static_cast<uint32_t>(u);
        } else if (v.is_int64()) {
          int64_t s = v.get_int64().value_unsafe();
          if (s < 0 || s > 0xFFFFFFFFll) args.fail(kKey, Args::invalid_value(v, "u32"));
          dst = static_cast<uint32_t>(s);
        } else {
          args.fail(kKey, Args::invalid_type(v, "u32"));
        }
        break;
      }
      default: {
        // Whole numbers such as 210 and decimals such as 210.5 are both accepted; either goes
        // through double and is then rounded to float once.
        double d = 0;
        if (v.is_int64())
          d = static_cast<double>(v.get_int64().value_unsafe());
        else if (v.is_uint64())
          d = static_cast<double>(v.get_uint64().value_unsafe());
        else if (v.is_double())
          d = v.get_double().value_unsafe();
        else
          args.fail(kKey, Args::invalid_type(v, "f32"));
        float f = as_f32(d);
        (which == 3 ? page.width_mm : which == 4 ? page.height_mm : page.bleed_mm) = f;
      }
    }
  }
  // Runs after the whole object was read, so a mistyped or repeated field is reported before a
  // missing one, and of several missing fields the first in kFields order is named.
  for (int i = 0; i < 6; ++i)
    if (!seen[i]) args.fail(kKey, Args::missing_field(kFields[i]));
  return page;
}

// The names as a JSON array of strings.
std::string names_json(const std::vector<std::string_view>& names) {
  std::string out = "[";
  for (std::string_view name : names) {
    // Before the first name out holds only the bracket, so no comma is written; an empty list
    // gives [].
    if (out.size() > 1) out += ',';
    json::append_quoted(out, name);
  }
  out += ']';
  return out;
}

std::string paths_json(const std::vector<std::filesystem::path>& paths) {
  // names_json takes views, and path_text returns a new string for each path, so the strings are
  // kept here until the JSON is built.
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& p : paths) texts.push_back(exporter::path_text(p));
  return names_json({texts.begin(), texts.end()});
}

// The chosen folder as text, or JSON null when the panel was cancelled.
std::string pick_folder(const std::optional<std::string>& initial_dir) {
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::choose_folder;
  // A folder that no longer exists is not passed on; the request then keeps its default start
  // folder.
  if (initial_dir && !initial_dir->empty() && exporter::path_exists(*initial_dir)) request.start_dir = *initial_dir;
  const auto chosen = fw::show_file_dialog(request);
  return chosen ? json::quoted(lossy_utf8(*chosen)) : std::string(json::null_text);
}

}  // namespace

// Only looks at the disk and reserves nothing: the writers resolve conflicts again themselves when
// they run.
std::string check_export_conflicts(const CommandCall& call) {
  const std::string_view dir = call.args.name_view("dir");
  const auto filenames = call.args.name_view_list("filenames");
  return names_json(exporter::existing_names(dir, filenames));
}

std::string export_pdf_from_images(const CommandCall& call) {
  const Args& a = call.args;
  const std::string_view output_dir = a.name_view("outputDir");
  const std::string_view filename = a.name_view("filename");
  const simdjson::dom::array arr = a.list("pages");
  std::vector<exporter::PdfPageInput> pages;
  pages.reserve(arr.size());
  for (simdjson::dom::element e : arr) pages.push_back(read_pdf_page(a, e));
  exporter::PdfOptions options;
  // Only the exact text "print" selects print mode, and only "rtl" right to left; other texts fall
  // back to digital and left to right without an error.
  options.mode = a.str_view("mode") == "print" ? exporter::PdfMode::print : exporter::PdfMode::digital;
  options.rtl = a.str_view("readingDirection") == "rtl";
  options.spread_layout = a.boolean("spreadLayout");
  const auto strategy = parse_conflict_strategy(a.name_view("conflictStrategy"));
  return answer_errors<exporter::ExportError>([&] {
    return exporter::export_result_json(exporter::run_pdf_export(output_dir, filename, pages, options, strategy));
  });
}

std::string export_webtoon_slices(const CommandCall& call) {
  const Args& a = call.args;
  exporter::WebtoonRequest req;
  req.dir = a.name_view("dir");
  req.base_name = a.name_view("baseName");
  req.ext = a.name_view("ext");
  req.jpg_quality = a.u8("jpgQuality");
  req.slice_height = a.u32("sliceHeight");
  req.pages = a.bytes_list("pageImagesBase64");
  req.strategy = parse_conflict_strategy(a.name_view("conflictStrategy"));
  return answer_errors<exporter::ExportError>([&] { return paths_json(exporter::run_webtoon_export(req)); });
}

std::string write_exported_image(const CommandCall& call) {
  const Args& a = call.args;
  const std::string_view dir = a.name_view("dir");
  const std::string_view filename = a.name_view("filename");
  const ByteInput data = a.bytes("dataBase64");
  const auto strategy = parse_conflict_strategy(a.name_view("conflictStrategy"));
  return answer_errors<exporter::ExportError>(
      [&] { return exporter::export_result_json(exporter::run_image_export(dir, filename, data, strategy)); });
}

std::string pick_export_folder(const CommandCall& call) { return pick_folder(call.args.opt_name("initialDir")); }

std::string encode_export_page(const CommandCall& call) {
  const Args& a = call.args;
  const ByteInput rgba = a.bytes("rgba");
  const uint32_t width = a.u32("width");
  const uint32_t height = a.u32("height");
  const std::string_view format = a.name_view("format");
  // The default matters for JPEG only, but encode_page checks the range for PNG as well.
  const double quality = a.opt_f64("quality").value_or(0.92);
  return answer_errors<exporter::ExportError>([&] {
    // Tested before the pixels are decoded, so an unknown format costs no Base64 work and cannot
    // fall through to JPEG in the choice below.
    if (format != "png" && format != "jpeg")
      throw exporter::ExportError("Unknown page format: a page is encoded as `png` or `jpeg`");
    // Backs pixels when the input came as Base64, so it has to live until encode_page has
    // returned.
    std::vector<uint8_t> decoded;
    const std::span<const uint8_t> pixels = exporter::input_bytes(rgba, decoded);
    std::vector<uint8_t> encoded = exporter::encode_page(
        pixels, width, height, format == "png" ? exporter::PageFormat::png : exporter::PageFormat::jpeg, quality);
    // Taken before the move below, after which encoded no longer reliably holds the bytes.
    const uint64_t size = encoded.size();
    uint64_t handle = 0;
    try {
      handle = staged_bytes().put(std::move(encoded));
    } catch (const StagedBytesError& e) {
      // answer_errors is set up for ExportError here, so a failure of the store is passed on as
      // one with its text unchanged.
      throw exporter::ExportError(e.what());
    }
    std::string out;
    json::ObjectWriter(out).number("staged", handle).number("size", size).close();
    return out;
  });
}

std::string release_staged_bytes(const CommandCall& call) {
  const Args& a = call.args;
  const simdjson::dom::array list = a.list("handles");
  std::vector<uint64_t> handles;
  handles.reserve(list.size());
  // The whole list is read before anything is released, so one bad handle, such as -1 or 1.5,
  // fails the command with no staged bytes let go.
  for (simdjson::dom::element e : list) {
    uint64_t h = 0;
    if (e.get_uint64().get(h) != simdjson::SUCCESS) a.fail("handles", Args::invalid_type(e, "a staged handle"));
    handles.push_back(h);
  }
  std::string out;
  json::ObjectWriter(out).number("released", staged_bytes().release(handles)).close();
  return out;
}

}  // namespace bx

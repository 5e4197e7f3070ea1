#include "exporter/commands.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "common/json.h"
#include "common/base64.h"
#include "exporter/pdf.h"
#include "framework/dialogs.h"

namespace bx {

namespace exporter {

std::string check_conflicts(std::string_view dir, const std::vector<std::string_view>& filenames) {
  std::string out = "[";
  bool first = true;
  for (std::string_view name : filenames) {
    if (!path_exists(join_path(dir, name))) continue;
    if (!first) out += ',';
    first = false;
    json::append_quoted(out, name);
  }
  out += ']';
  return out;
}

std::string run_image_export(std::string_view dir, std::string_view filename, std::string_view data_base64,
                             ConflictStrategy strategy) {
  create_export_dir(dir);
  const Resolution r = resolve_export_path(dir, filename, strategy);
  if (r.kind == Resolution::Kind::too_many) throw CommandError("Too many colliding filenames");
  if (r.kind == Resolution::Kind::skip) return export_result_json(join_path(dir, filename), true);
  std::vector<uint8_t> bytes;
  try {
    bytes = decode_base64(data_base64);
  } catch (const Base64Error& e) {
    throw CommandError(fmt::format("Base64 decode failed: {}", e.what()));
  }
  // An encoder that produced nothing must not leave an empty file reported as written.
  if (bytes.empty()) throw CommandError("Image data is empty: nothing was written");
  write_whole_file(r.path, bytes, "Write image failed: ");
  return export_result_json(r.path, false);
}

std::optional<std::string> run_folder_pick(const std::optional<std::string>& initial_dir) {
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::choose_folder;
  if (initial_dir && !initial_dir->empty() && path_exists(*initial_dir)) request.start_dir = *initial_dir;
  auto chosen = fw::show_file_dialog(request);
  if (!chosen) return std::nullopt;
  return lossy_utf8(*chosen);
}

}  // namespace exporter

namespace {

using exporter::parse_conflict_strategy;

float as_f32(double d) {
  // The float nearest to d, overflowing to infinity as a float conversion does.
  constexpr double kHalfwayPastMax = 0x1.ffffffp127;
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
  bool seen[6] = {};
  for (auto field : obj) {
    int which = -1;
    for (int i = 0; i < 6; ++i)
      if (field.key == kFields[i]) which = i;
    if (which < 0) continue;
    if (seen[which]) args.fail(kKey, fmt::format("duplicate field `{}`", kFields[which]));
    seen[which] = true;
    simdjson::dom::element v = field.value;
    switch (which) {
      case 0:
        if (v.get_string().get(page.jpg_base64) != simdjson::SUCCESS) args.fail(kKey, Args::invalid_type(v, "a string"));
        break;
      case 1:
      case 2: {
        uint32_t& dst = which == 1 ? page.width_px : page.height_px;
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
        double d = 0;
        if (v.is_int64()) d = static_cast<double>(v.get_int64().value_unsafe());
        else if (v.is_uint64()) d = static_cast<double>(v.get_uint64().value_unsafe());
        else if (v.is_double()) d = v.get_double().value_unsafe();
        else args.fail(kKey, Args::invalid_type(v, "f32"));
        float f = as_f32(d);
        (which == 3 ? page.width_mm : which == 4 ? page.height_mm : page.bleed_mm) = f;
      }
    }
  }
  for (int i = 0; i < 6; ++i)
    if (!seen[i]) args.fail(kKey, Args::missing_field(kFields[i]));
  return page;
}

}  // namespace

std::string check_export_conflicts(const CommandCall& call) {
  const std::string_view dir = call.args.name_view("dir");
  const auto filenames = call.args.name_view_list("filenames");
  return exporter::check_conflicts(dir, filenames);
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
  options.mode = a.str_view("mode") == "print" ? exporter::PdfMode::print : exporter::PdfMode::digital;
  options.rtl = a.str_view("readingDirection") == "rtl";
  options.spread_layout = a.boolean("spreadLayout");
  const auto strategy = parse_conflict_strategy(a.name_view("conflictStrategy"));
  return exporter::run_pdf_export(output_dir, filename, pages, options, strategy);
}

std::string write_exported_image(const CommandCall& call) {
  const Args& a = call.args;
  const std::string_view dir = a.name_view("dir");
  const std::string_view filename = a.name_view("filename");
  const std::string_view data = a.str_view("dataBase64");
  const auto strategy = parse_conflict_strategy(a.name_view("conflictStrategy"));
  return exporter::run_image_export(dir, filename, data, strategy);
}

std::string pick_export_folder(const CommandCall& call) {
  const auto initial_dir = call.args.opt_name("initialDir");
  auto chosen = exporter::run_folder_pick(initial_dir);
  return chosen ? json::quoted(*chosen) : std::string(json::null_text);
}

}  // namespace bx

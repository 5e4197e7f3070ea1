#include "asset_manager/project_pickers.h"

#include <sys/stat.h>

#include "common/json.h"

namespace bx::assets {

namespace {

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Paths are bytes; the page gets text, with each invalid sequence replaced by
// U+FFFD (a sequence cut short counts as one).
std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t width = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b < 0x80) width = 1;
    else if (b >= 0xC2 && b <= 0xDF) width = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t good = width == 0 ? 0 : 1;  // bytes that belong to a valid prefix
    while (good > 0 && good < width && i + good < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + good]);
      if (good == 1 ? (c < lo || c > hi) : !is_cont(c)) break;
      ++good;
    }
    if (width != 0 && good == width) {
      out.append(s.substr(i, width));
      i += width;
    } else {
      out.append("\xEF\xBF\xBD");
      i += good == 0 ? 1 : good;
    }
  }
  return out;
}

std::string answer(const std::optional<std::string>& path) {
  return path ? json::quoted(lossy_utf8(*path)) : std::string(json::null_text);
}

}  // namespace

void add_project_file_filter(fw::FileDialogRequest& request) {
  request.filters.push_back(fw::FileFilter{"Brindlex Project", {"zorv"}});
}

void set_dialog_start_dir(fw::FileDialogRequest& request, const std::optional<std::string>& dir) {
  struct stat st {};
  if (dir && !dir->empty() && ::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) request.start_dir = *dir;
}

std::string pick_open_zorv_path(const CommandCall& call) {
  const auto default_dir = call.args.opt_str("defaultDir");
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::open_file;
  add_project_file_filter(request);
  set_dialog_start_dir(request, default_dir);
  return answer(fw::show_file_dialog(request));
}

std::string pick_save_zorv_path(const CommandCall& call) {
  const auto default_name = call.args.opt_str("defaultName");
  const auto default_dir = call.args.opt_str("defaultDir");
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::save_file;
  add_project_file_filter(request);
  set_dialog_start_dir(request, default_dir);
  // Used as given: the caller already proposes a name ending in ".zorv".
  if (default_name) request.proposed_name = *default_name;
  return answer(fw::show_file_dialog(request));
}

}  // namespace bx::assets

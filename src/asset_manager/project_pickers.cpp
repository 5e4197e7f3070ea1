/*
 * Builds a file panel request from the command's optional arguments, shows it, and turns the
 * chosen path into the JSON text that goes back to the page. Opening and saving share the filter,
 * the start folder rule and the encoding of the answer; saving adds a proposed file name. No state
 * is kept between calls.
 */
#include "asset_manager/project_pickers.h"

#include <sys/stat.h>

#include "common/json.h"
#include "common/text.h"

namespace bx::assets {

namespace {

// Paths are bytes; the page gets text, each invalid sequence as U+FFFD.
std::string answer(const std::optional<std::string>& path) {
  return path ? json::quoted(lossy_utf8(*path)) : std::string(json::null_text);
}

}  // namespace

void add_project_file_filter(fw::FileDialogRequest& request) {
  request.filters.push_back(fw::FileFilter{"Brindlex Project", {"zorv"}});
}

void set_dialog_start_dir(fw::FileDialogRequest& request, const std::optional<std::string>& dir) {
  struct stat st {};
  // A value that is absent, empty, not a folder or fails stat is dropped silently, so a stale
  // folder name does not stop the panel from opening.
  if (dir && !dir->empty() && ::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) request.start_dir = *dir;
}

std::string pick_open_zorv_path(const CommandCall& call) {
  const auto default_dir = call.args.opt_name("defaultDir");
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::open_file;
  add_project_file_filter(request);
  set_dialog_start_dir(request, default_dir);
  return answer(fw::show_file_dialog(request));
}

std::string pick_save_zorv_path(const CommandCall& call) {
  const auto default_name = call.args.opt_name("defaultName");
  const auto default_dir = call.args.opt_name("defaultDir");
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::save_file;
  add_project_file_filter(request);
  set_dialog_start_dir(request, default_dir);
  // Used as given: the caller already proposes a name ending in ".zorv".
  if (default_name) request.proposed_name = *default_name;
  return answer(fw::show_file_dialog(request));
}

}  // namespace bx::assets

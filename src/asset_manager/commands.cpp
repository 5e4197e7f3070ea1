/*
 * Answers the page's asset and file-panel calls with JSON text: a body reads its arguments, passes
 * the work to the scanner, reader, watcher or dialog code and writes out the result. Calls that
 * may raise AssetError run inside answer_errors. An absent result, such as a cancelled panel, is
 * answered as JSON null. The watcher goes on after its command has been answered, so its changes
 * reach the pages as events through emit_asset_change.
 */
#include "asset_manager/commands.h"

#include <sys/stat.h>

#include <optional>

#include "asset_manager/thumbnail.h"
#include "common/base64.h"
#include "common/json.h"
#include "common/picture_store.h"
#include "common/text.h"
#include "framework/dialogs.h"
#include "framework/events.h"

namespace bx {

namespace assets {

namespace {

// Paths are bytes; the page gets text, each invalid sequence as U+FFFD.
std::string path_or_null(const std::optional<std::string>& path) {
  return path ? json::quoted(lossy_utf8(*path)) : std::string(json::null_text);
}

// The one filter both project panels offer.
fw::FileDialogRequest project_file_request(fw::FileDialogRequest::Kind kind, const std::optional<std::string>& dir) {
  fw::FileDialogRequest request;
  request.kind = kind;
  request.filters.push_back(fw::FileFilter{"Brindlex Project", {"zorv"}});
  // Only a folder that exists (links followed); anything else leaves the start
  // folder to the platform.
  struct stat st {};
  if (dir && !dir->empty() && ::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) request.start_dir = *dir;
  return request;
}

}  // namespace

std::string pick_open_zorv_path(const CommandCall& call) {
  const auto default_dir = call.args.opt_name("defaultDir");
  return path_or_null(fw::show_file_dialog(project_file_request(fw::FileDialogRequest::Kind::open_file, default_dir)));
}

std::string pick_save_zorv_path(const CommandCall& call) {
  const auto default_name = call.args.opt_name("defaultName");
  const auto default_dir = call.args.opt_name("defaultDir");
  fw::FileDialogRequest request = project_file_request(fw::FileDialogRequest::Kind::save_file, default_dir);
  // Used as given: the caller already proposes a name ending in ".zorv".
  if (default_name) request.proposed_name = *default_name;
  return path_or_null(fw::show_file_dialog(request));
}

std::string asset_entries_json(const std::vector<AssetEntry>& entries) {
  // An estimate that spares regrowing the buffer, since thumbnails make the array large: 2 for the
  // brackets, and 160 an entry for keys, numbers and punctuation. rel_path counts twice and folder
  // has no term of its own. A low guess costs a reallocation, not a wrong answer.
  size_t total = 2;
  for (const auto& e : entries)
    total += e.thumb_data_url.size() + e.rel_path.size() * 2 + e.abs_path.size() + e.name.size() + 160;
  std::string out;
  out.reserve(total);
  out += '[';
  for (size_t k = 0; k < entries.size(); ++k) {
    const AssetEntry& e = entries[k];
    // The comma goes before each entry but the first, so an empty list comes out as [].
    if (k) out += ',';
    json::ObjectWriter(out)
        .text("relPath", e.rel_path)
        .text("absPath", e.abs_path)
        .text("name", e.name)
        .text("folder", e.folder)
        .number("mtimeMs", e.mtime_ms)
        .number("sizeBytes", e.size_bytes)
        .plain_text("thumbDataUrl", e.thumb_data_url)
        .close();
  }
  out += ']';
  return out;
}

std::string full_asset_json(const FullAsset& asset) {
  std::string data_url;
  // The 16 covers "data:" and ";base64,", which take 13. For image/png and 100 bytes this reserves
  // 9 + 16 + 136 = 161 characters and 158 are used.
  data_url.reserve(asset.mime.size() + 16 + (asset.bytes.size() + 2) / 3 * 4);
  data_url += "data:";
  data_url += asset.mime;
  data_url += ";base64,";
  append_base64(data_url, asset.bytes);
  // A large picture stays here, as an opened project's do: the page is given its address.
  const std::optional<std::string> address = pictures::hold(data_url);
  // Refers to whichever string applies without copying it, so both must stay alive until the
  // answer is built.
  const std::string& source = address ? *address : data_url;
  std::string out;
  // The fixed keys and punctuation take 47 of the 96, which leaves ample room for the two numbers.
  out.reserve(source.size() + 96);
  out += "{\"dataUrl\":\"";
  // Spliced in without escaping, so the MIME type and the address must not contain a quote or
  // backslash; Base64 text has neither.
  out += source;
  out += "\",\"naturalWidth\":";
  out += std::to_string(asset.width);
  out += ",\"naturalHeight\":";
  out += std::to_string(asset.height);
  out += '}';
  return out;
}

std::string asset_change_json(const AssetChange& change) {
  const auto& thumb = change.thumb_data_url;
  std::string out;
  out.reserve(96 + change.rel_path.size() + change.abs_path.size() + (thumb ? thumb->size() : 4));
  json::ObjectWriter record(out);
  record.text("kind", change.kind)
      .text("relPath", change.rel_path)
      .text("absPath", change.abs_path)
      .number("mtimeMs", change.mtime_ms);
  // The key is written in both cases, so a change without a thumbnail carries null rather than
  // lacking the field.
  if (thumb)
    record.plain_text("thumbDataUrl", *thumb);
  else
    record.null("thumbDataUrl");
  record.close();
  return out;
}

void emit_asset_change(const AssetChange& change) { fw::emit_all(kAssetChangedEvent, asset_change_json(change)); }

}  // namespace assets

std::string scan_asset_folder(const CommandCall& call) {
  // Read before answer_errors starts, so a bad argument is not handled as an asset failure.
  const std::string root = call.args.name("rootDir");
  return answer_errors<assets::AssetError>([&] { return assets::asset_entries_json(assets::run_asset_scan(root)); });
}

std::string read_asset_full(const CommandCall& call) {
  const std::string path = call.args.name("absPath");
  return answer_errors<assets::AssetError>([&] { return assets::full_asset_json(assets::run_asset_read(path)); });
}

std::string start_asset_watcher(const CommandCall& call) {
  const std::string root = call.args.name("rootDir");
  return answer_errors<assets::AssetError>([&] {
    // The assets:: prefix matters: without it the name would mean this command. The state is the
    // one stop_asset_watcher asks for, which is how a later call reaches the watcher started here.
    assets::start_asset_watcher(assets::asset_watcher_state(), root, assets::emit_asset_change);
    return std::string(json::null_text);
  });
}

std::string stop_asset_watcher(const CommandCall&) {
  assets::stop_running_watcher(assets::asset_watcher_state());
  return std::string(json::null_text);
}

std::string resolve_asset_folder_path(const CommandCall& call) {
  const std::string raw = call.args.name("rawPath");
  // Again the function in assets that takes a path, not this command. No folder found is answered
  // as null, not as an error.
  const auto folder = assets::resolve_asset_folder_path(raw);
  return folder ? json::quoted(*folder) : std::string(json::null_text);
}

std::string pick_asset_folder(const CommandCall&) {
  // Sets no filter and no start folder, unlike the project panels.
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::choose_folder;
  return assets::path_or_null(fw::show_file_dialog(request));
}

}  // namespace bx

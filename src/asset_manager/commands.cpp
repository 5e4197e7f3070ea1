#include "asset_manager/commands.h"

#include "asset_manager/read_full.h"
#include "asset_manager/scan.h"
#include "common/text.h"
#include "asset_manager/thumbnail.h"
#include "asset_manager/watcher.h"
#include "common/json.h"
#include "framework/dialogs.h"

namespace bx {

namespace {
template <class F>
std::string answer(F&& f) {
  try {
    return f();
  } catch (const assets::AssetError& e) {
    throw CommandError(e.what());
  }
}
}  // namespace

std::string scan_asset_folder(const CommandCall& call) {
  const std::string root = call.args.name("rootDir");
  return answer([&] { return assets::asset_entries_json(assets::run_asset_scan(root)); });
}

std::string read_asset_full(const CommandCall& call) {
  const std::string path = call.args.name("absPath");
  return answer([&] { return assets::run_asset_read(path); });
}

std::string start_asset_watcher(const CommandCall& call) {
  const std::string root = call.args.name("rootDir");
  return answer([&] {
    assets::start_asset_watcher(assets::asset_watcher_state(), root);
    return std::string(json::null_text);
  });
}

std::string stop_asset_watcher(const CommandCall&) {
  assets::stop_running_watcher(assets::asset_watcher_state());
  return std::string(json::null_text);
}

std::string resolve_asset_folder_path(const CommandCall& call) {
  const std::string raw = call.args.name("rawPath");
  const auto folder = assets::resolve_asset_folder_path(raw);
  return folder ? json::quoted(*folder) : std::string(json::null_text);
}

std::string pick_asset_folder(const CommandCall&) {
  fw::FileDialogRequest request;
  request.kind = fw::FileDialogRequest::Kind::choose_folder;
  const auto chosen = fw::show_file_dialog(request);
  return chosen ? json::quoted(bx::lossy_utf8(*chosen)) : std::string(json::null_text);
}

}  // namespace bx

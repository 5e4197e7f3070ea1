#pragma once
// Command bodies of the asset library and the project file pickers, and the
// JSON of the records they answer and the watcher reports.
#include <string>
#include <string_view>
#include <vector>

#include "asset_manager/read_full.h"
#include "asset_manager/scan.h"
#include "asset_manager/watcher.h"
#include "common/command.h"

namespace bx {

std::string scan_asset_folder(const CommandCall& call);
std::string read_asset_full(const CommandCall& call);
std::string start_asset_watcher(const CommandCall& call);
std::string stop_asset_watcher(const CommandCall& call);
std::string resolve_asset_folder_path(const CommandCall& call);
std::string pick_asset_folder(const CommandCall& call);

namespace assets {

// File panels for choosing a project file to open or a place to save one,
// filtered to "Brindlex Project" (.zorv). They only choose a path: nothing is
// read or written. Path text, or JSON null when the panel was cancelled.
std::string pick_open_zorv_path(const CommandCall& call);
std::string pick_save_zorv_path(const CommandCall& call);

inline constexpr std::string_view kAssetChangedEvent = "brindlex://asset-changed";

// The JSON array scan_asset_folder answers, keys in the record's order.
std::string asset_entries_json(const std::vector<AssetEntry>& entries);
// {"dataUrl", "naturalWidth", "naturalHeight"}, written in one buffer since
// files can be large.
std::string full_asset_json(const FullAsset& asset);
// {"kind", "relPath", "absPath", "mtimeMs", "thumbDataUrl"}
std::string asset_change_json(const AssetChange& change);

// The running watcher's sink: each change to every page as kAssetChangedEvent.
void emit_asset_change(const AssetChange& change);

}  // namespace assets
}  // namespace bx

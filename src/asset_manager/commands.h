#pragma once
// Command bodies of the asset library.
#include <string>

#include "common/command.h"

namespace bx {

std::string scan_asset_folder(const CommandCall& call);
std::string read_asset_full(const CommandCall& call);
std::string start_asset_watcher(const CommandCall& call);
std::string stop_asset_watcher(const CommandCall& call);
std::string resolve_asset_folder_path(const CommandCall& call);
std::string pick_asset_folder(const CommandCall& call);

}  // namespace bx

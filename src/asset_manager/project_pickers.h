#pragma once
// File panels for choosing a project file to open or a place to save one.
// They only choose a path: nothing is read or written.
#include <optional>
#include <string>

#include "common/command.h"
#include "framework/dialogs.h"

namespace bx::assets {

// The one filter both panels offer: "Brindlex Project" / "zorv".
void add_project_file_filter(fw::FileDialogRequest& request);
// Starts the panel in `dir` when it names an existing folder (links followed);
// anything else leaves the start folder to the platform.
void set_dialog_start_dir(fw::FileDialogRequest& request, const std::optional<std::string>& dir);

// Path text, or JSON null when the panel was cancelled.
std::string pick_open_zorv_path(const CommandCall& call);
std::string pick_save_zorv_path(const CommandCall& call);

}  // namespace bx::assets

#pragma once
// Native file dialogs for command bodies running on worker threads: each call
// shows the panel on the main loop, modal on the main window, and blocks the
// calling worker until the user answers. nullopt means cancelled.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bx::fw {

struct FileFilter {
  std::string name;                     // "Brindlex Project"
  std::vector<std::string> extensions;  // without the dot: "zorv"
};

struct FileDialogRequest {
  enum class Kind { open_file, save_file, choose_folder };
  Kind kind = Kind::open_file;
  std::vector<FileFilter> filters;
  std::optional<std::string> start_dir;      // only an existing folder; callers check
  std::optional<std::string> proposed_name;  // save panels only
};

struct DialogUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Shows the panel through the installed platform (platform.h). Throws
// DialogUnavailable when no window system can show it.
std::optional<std::string> show_file_dialog(const FileDialogRequest& request);

}  // namespace bx::fw

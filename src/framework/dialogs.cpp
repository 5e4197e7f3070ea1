/*
 * Keeps one process-wide dialog backend behind a mutex and passes file dialog requests to it.
 */
#include "framework/dialogs.h"

#include <mutex>

namespace bx::fw {
namespace {
std::mutex g_mutex;
std::shared_ptr<DialogBackend> g_backend;
}  // namespace

void set_dialog_backend(std::shared_ptr<DialogBackend> backend) {
  std::lock_guard lock(g_mutex);
  g_backend = std::move(backend);
}

std::optional<std::string> show_file_dialog(const FileDialogRequest& request) {
  std::shared_ptr<DialogBackend> backend;
  {
    // Copying the pointer frees the lock while the dialog blocks and keeps the backend alive if it
    // is replaced meanwhile.
    std::lock_guard lock(g_mutex);
    backend = g_backend;
  }
  if (!backend) throw DialogUnavailable("no window system is available for file dialogs");
  return backend->show(request);
}

}  // namespace bx::fw

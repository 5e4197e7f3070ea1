// Native file dialogs: shown on the main loop, modal on the main window, while
// the calling worker waits.
#include <gtk/gtk.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "framework/dialogs.h"
#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"

namespace bx::fw::gtk {
namespace {

// GTK matches patterns case-sensitively; "*.[pP][nN][gG]" matches both cases.
std::string any_case_pattern(const std::string& ext) {
  // `ext` comes without its dot: "mp3" gives "*.[mM][pP]3". Characters that aren't letters have no
  // second case and go in as they are.
  std::string p = "*.";
  for (char c : ext) {
    // The <cctype> calls are undefined for negative values, which a plain char holds for UTF-8
    // bytes where it is signed.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      p += '[';
      p += static_cast<char>(std::tolower(u));
      p += static_cast<char>(std::toupper(u));
      p += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // In brackets a wildcard stands for itself, so "a*" gives "*.[aA][*]" and matches only a
      // real asterisk.
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

// Shared by the waiting worker and the dialog's handler. `result` has no lock of its own: it is
// written before finish() and read only after wait() returns true, and both take the same mutex.
struct Pending {
  MainWait wait;
  std::optional<std::string> result;
};

struct Open {
  std::shared_ptr<Pending> pending;
  GtkFileChooserNative* dialog;
};

// Takes back the Open allocated in present(). A response other than accept leaves `result` empty,
// which show() returns as no choice.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Open> open(static_cast<Open*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      open->pending->result = file;
      g_free(file);
    }
  }
  // Must follow the write to `result`, as the worker may read it as soon as it wakes.
  open->pending->wait.finish();
  // Drops the reference that present() got from creating the dialog and left to this handler.
  g_object_unref(dialog);
}

void present(const FileDialogRequest& req, std::shared_ptr<Pending> pending) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = "Open File";
  if (req.kind == FileDialogRequest::Kind::save_file) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    title = "Save File";
  } else if (req.kind == FileDialogRequest::Kind::choose_folder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    title = "Choose Folder";
  }
  // Stays null when there is no main window; the dialog then opens without a parent.
  GtkWindow* parent = nullptr;
  if (backend_running())
    if (Window* main = backend().find("main")) parent = GTK_WINDOW(main->window);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  for (const auto& f : req.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (req.start_dir) gtk_file_chooser_set_current_folder(chooser, req.start_dir->c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (req.proposed_name) gtk_file_chooser_set_current_name(chooser, req.proposed_name->c_str());
  }
  auto* open = new Open{std::move(pending), dialog};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class NativeDialogs final : public FileDialogs {
 public:
  std::optional<std::string> show(const FileDialogRequest& request) override {
    // The main loop must stay free to run the panel.
    if (on_main_thread()) throw DialogUnavailable("file dialogs are shown for worker threads only");
    // Shared ownership, because a worker released by the loop's end may leave while the posted job
    // or an open dialog still holds this.
    auto pending = std::make_shared<Pending>();
    // The job keeps its own copy of the request.
    post_to_main([request, pending] { present(request, pending); });
    if (!pending->wait.wait()) throw DialogUnavailable("the application is closing");
    return pending->result;
  }
};

}  // namespace

std::shared_ptr<FileDialogs> make_native_file_dialogs() { return std::make_shared<NativeDialogs>(); }

}  // namespace bx::fw::gtk

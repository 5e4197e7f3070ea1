#pragma once
// Shared state of the GTK backend. Everything here is touched on the main
// thread only; other threads go through main_loop.h.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_config.h"
#include "framework/dialogs.h"
#include "framework/event_registry.h"
#include "framework/gtk/bulk_channel.h"
#include "framework/invocation.h"
#include "framework/platform.h"
#include "framework/plugins.h"
#include "framework/runtime.h"

namespace bx::fw::gtk {

struct Window {
  std::string label;
  std::string owner;            // destroyed with the window of this label
  GtkWidget* window = nullptr;  // the toplevel; GTK owns it
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // one per window: its scripts carry the label
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;
  // An operating-system drag over the web view, for the page's drag-drop events.
  struct Drag {
    bool active = false;
    bool leave_pending = false;
    bool drop_waiting = false;  // dropped before its data arrived
    std::vector<std::string> paths;
    int x = 0, y = 0;  // physical pixels inside the web view
  } drag;
};

// Where one call's answer goes (the script-message reply, or the IPC request).
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void answer(bool ok, std::string text) = 0;
  // Texts beside a resolved answer (see Responder::takes_texts).
  virtual bool takes_texts() const { return false; }
  virtual void answer_with_texts(std::string text, std::vector<std::string> texts) {
    answer(true, embed_texts(text, texts));
  }
};

struct Backend;
class FileDialogs;
Backend& backend();
bool backend_running();

struct Backend final : PluginHost {
  const AppConfig* config = nullptr;
  CommandHandler handler;
  RunOptions options;
  WebKitWebContext* context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
  EventRegistry events;
  std::unique_ptr<BulkChannel> bulk;  // nullptr: large payloads take WebKit's paths
  bool automation = false;            // test build driven by WebDriver
  bool automation_started = false;    // views must then be automation-controlled
  std::shared_ptr<FileDialogs> dialogs;
  std::vector<std::string> expected_downloads;  // allowed by the navigation policy, not started yet

  Window* find(std::string_view label);
  Window* find_view(WebKitWebView* view);
  Window* find_content(WebKitUserContentManager* content);

  // Creates the window and its web view; nullptr and `error` when it cannot.
  Window* open_window(const WindowConfig& config, std::string& error);
  void forget(GtkWidget* toplevel);

  // A checked call from a page: framework command or program command.
  void dispatch(Window& caller, std::string name, Payload payload, std::unique_ptr<CallSink> sink);
  void deliver_event(std::string_view target, std::string_view event, const std::string& payload_json);

  // PluginHost
  bool has_window(std::string_view label) override;
  std::optional<PhysicalPosition> outer_position(std::string_view label) override;
  std::optional<PhysicalSize> inner_size(std::string_view label) override;
  std::optional<PhysicalSize> outer_size(std::string_view label) override;
  std::optional<double> scale_factor(std::string_view label) override;
  std::optional<std::string> title(std::string_view label) override;
  bool request_close(std::string_view label) override;
  bool destroy(std::string_view label) override;
  void emit(std::string_view target, std::string_view event, std::string payload_json) override;
  std::optional<std::string> open_uri(const std::string& uri) override;
};

// A responder that answers through `sink` on the main loop, exactly once.
std::shared_ptr<Responder> make_responder(std::string name, std::unique_ptr<CallSink> sink);

// Scheme requests (resources and large calls) and small calls by message.
void handle_scheme_request(WebKitURISchemeRequest* request);
gboolean handle_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer);

// The private channel to the web-process extension (bulk_bridge.cpp): made
// and announced to the extension before the first web process starts.
void start_bulk_channel(Backend& b);
// Sends the answer to call `id` of the view's page, and `texts` beside it, by
// the channel, taking them; false (nothing taken) when the page has none.
bool answer_by_channel(WebKitWebView* view, uint64_t id, std::string& json, std::vector<std::string>* texts = nullptr);
bool page_has_channel(WebKitWebView* view);

// Downloads (downloads_gtk.cpp): the navigation policy turns an allowed
// navigation into one, and each download the context starts is checked again
// and saved where the user says.
void download_instead(WebKitPolicyDecision* decision, std::string uri);
void watch_downloads(Backend& b);

// Test-build hooks; no-ops in the product.
void test_hooks_start(const RunOptions& options);
bool test_automation_requested();
bool test_intercept_open(const std::string& uri);  // true: recorded instead of launched
bool test_allows_history();                        // the driver reloads and goes back
void test_configure_settings(WebKitSettings* settings);
bool test_command(Window& caller, const std::string& name, const Payload& payload, std::unique_ptr<CallSink>& sink);
std::string test_extensions_folder(std::string folder);  // another folder, or none (empty)
uint32_t test_channel_version(uint32_t version);         // what the extension is told
void test_sandbox(WebKitWebContext* context);            // WebKit's process sandbox on
void test_record_channel(const BulkChannel& channel);

// File panels for worker threads (the native ones, or scripted in the test build).
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> show(const FileDialogRequest& request) = 0;
};
std::shared_ptr<FileDialogs> make_file_dialogs();
std::shared_ptr<FileDialogs> make_native_file_dialogs();

// The platform the command bodies see while the backend runs.
std::shared_ptr<Platform> make_gtk_platform(std::shared_ptr<FileDialogs> dialogs);

}  // namespace bx::fw::gtk

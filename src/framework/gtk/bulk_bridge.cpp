// The GTK backend's side of the private channel: WebKit loads our extension
// from the folder beside the executable and is told where the channel is;
// calls that come by it are checked and dispatched like any other page call,
// and large answers go back by it whenever their page has it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/bridge.h"
#include "framework/bulk_protocol.h"
#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"

namespace bx::fw::gtk {
namespace {

// <folder of the executable>/web-extensions, when it is there.
std::string extensions_folder() {
  std::string folder;
  if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    char* dir = g_path_get_dirname(exe);
    char* path = g_build_filename(dir, "web-extensions", nullptr);
    folder = path;
    g_free(path);
    g_free(dir);
    g_free(exe);
  }
  folder = test_extensions_folder(std::move(folder));
  return !folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) ? folder : std::string();
}

// Answers a call that came by the channel, on the connection it came on.
class ChannelSink final : public CallSink {
 public:
  ChannelSink(std::weak_ptr<BulkChannel::Connection> connection, uint64_t page, uint64_t id, bool bytes)
      : connection_(std::move(connection)), page_(page), id_(id), bytes_(bytes) {}
  void answer(bool ok, std::string text) override { BulkChannel::answer(connection_, page_, id_, ok, std::move(text)); }
  // A page that asked for the answer's bytes takes them as one JSON text.
  bool takes_texts() const override { return !bytes_; }
  void answer_with_texts(std::string text, std::vector<std::string> texts) override {
    BulkChannel::answer(connection_, page_, id_, true, std::move(text), std::move(texts));
  }

 private:
  std::weak_ptr<BulkChannel::Connection> connection_;
  uint64_t page_, id_;
  bool bytes_;
};

Window* find_page(Backend& b, uint64_t page) {
  for (auto& w : b.windows)
    if (webkit_web_view_get_page_id(w->view) == page) return w.get();
  return nullptr;
}

void on_channel_call(std::weak_ptr<BulkChannel::Connection> connection, BulkChannel::Call call) {
  post_to_main([connection = std::move(connection), call = std::move(call)]() mutable {
    if (!backend_running()) return;
    Backend& b = backend();
    auto sink = std::make_unique<ChannelSink>(connection, call.page, call.id, call.bytes);
    // The same rule as for every other call: the window shows the app's page now.
    Window* w = find_page(b, call.page);
    const char* uri = w ? webkit_web_view_get_uri(w->view) : nullptr;
    if (!uri || !is_app_uri(uri)) {
      sink->answer(false, kRefusedOrigin);
      return;
    }
    b.dispatch(*w, std::move(call.name), std::move(call.args), std::move(sink));
  });
}

}  // namespace

void start_bulk_channel(Backend& b) {
  test_sandbox(b.context);
  std::string folder = extensions_folder();
  if (folder.empty()) return;
  std::string error;
  b.bulk = BulkChannel::open(on_channel_call, error);
  if (!b.bulk) {
    g_printerr("brindlex: large payloads take WebKit's paths: %s\n", error.c_str());
    return;
  }
  webkit_web_context_set_web_extensions_directory(b.context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      b.context, g_variant_new("(uss)", test_channel_version(bulk::kProtocolVersion), b.bulk->socket_path().c_str(),
                               b.bulk->token().c_str()));
  // Where WebKit's process sandbox is on, the web processes see this folder and nothing more of ours.
  webkit_web_context_add_path_to_sandbox(b.context, b.bulk->folder().c_str(), FALSE);
  test_record_channel(*b.bulk);
}

bool answer_by_channel(WebKitWebView* view, uint64_t id, std::string& json, std::vector<std::string>* texts) {
  if (!backend_running()) return false;
  Backend& b = backend();
  return b.bulk && b.bulk->answer_page(webkit_web_view_get_page_id(view), id, true, json, texts);
}

bool page_has_channel(WebKitWebView* view) {
  if (!backend_running()) return false;
  Backend& b = backend();
  return b.bulk && b.bulk->has_page(webkit_web_view_get_page_id(view));
}

}  // namespace bx::fw::gtk

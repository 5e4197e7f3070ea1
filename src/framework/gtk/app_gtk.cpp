// GTK 3 + WebKitGTK backend: windows by label and the app's URI scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <brotli/decode.h>

#include <string>

#include "framework/runtime.h"

namespace bx::fw {
namespace {

constexpr const char* kScheme = "brindlex";

struct Backend {
  const AppConfig* config = nullptr;
  CommandHandler handler;
  RunOptions options;
  WebKitWebContext* context = nullptr;
};
Backend* g_backend = nullptr;

const Resource* find_resource(std::string_view path) {
  for (const auto& r : g_backend->config->resources)
    if (r.path == path) return &r;
  return nullptr;
}

std::string decompress(const Resource& r) {
  std::string out(r.size, '\0');
  size_t out_size = r.size;
  if (BrotliDecoderDecompress(r.brotli.size(), r.brotli.data(), &out_size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return {};
  out.resize(out_size);
  return out;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
  if (path.empty() || path == "/") path = "/index.html";
  const Resource* res = find_resource(path);
  if (!res) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "404 Not Found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* body = new std::string(decompress(*res));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
  g_object_set_data_full(G_OBJECT(stream), "bx-body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(res->mime).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GtkWidget* create_window(const WindowConfig& wc) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
  GdkGeometry geo{};
  geo.min_width = wc.min_width;
  geo.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geo, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_backend->context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  std::string uri = std::string(kScheme) + "://localhost/" + wc.url;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  if (wc.visible) gtk_widget_show_all(window);
  return window;
}

}  // namespace

std::optional<std::string> run_application(const AppConfig& config, CommandHandler handler,
                                           const RunOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display (is DISPLAY set?)";
  Backend backend{&config, std::move(handler), options, nullptr};
  g_backend = &backend;
  backend.context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(backend.context, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(backend.context);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  for (const auto& wc : config.windows) create_window(wc);
  gtk_main();
  g_backend = nullptr;
  return std::nullopt;
}

}  // namespace bx::fw

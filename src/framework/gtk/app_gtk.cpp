// GTK 3 + WebKitGTK backend: the run loop, the app's URI scheme and the bridge
// between the pages and the command handler.
#include <brotli/decode.h>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <simdjson.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "common/picture_store.h"
#include "framework/bridge.h"
#include "framework/events.h"
#include "framework/gtk/backend.h"
#include "framework/gtk/main_loop.h"
#include "framework/navigation.h"
#include "framework/runtime.h"

namespace bx::fw::gtk {
namespace {

// Set by run_application to its local Backend and cleared at the end of its teardown, so the GTK
// and WebKit callbacks, which get no useful user data, can reach the state through backend().
Backend* g_backend = nullptr;

constexpr const char* kRefusedKey = "IPC call refused: invalid invoke key";
constexpr const char* kRefusedMalformed = "IPC call refused: malformed message";

// Frees the heap string behind a GBytes made in respond, once the last reference to those bytes
// goes.
void delete_string(gpointer p) { delete static_cast<std::string*>(p); }

void respond(WebKitURISchemeRequest* request, int status, const char* mime, std::string body) {
  // The string moves to the heap before its data pointer is taken: a short std::string keeps its
  // characters inside the object itself, so a pointer into the parameter would dangle once respond
  // returns. The GBytes then owns it through delete_string, and the body is not copied into the
  // stream.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), delete_string, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // Also as a header, or fetch() in the page sees no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime);
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request and the response hold references of their own by now, so these calls only give up
  // the ones taken here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Large answers go by the private channel when the page has it, else are
// evaluated as script in the page (far faster than a reply or a response
// body for hundreds of MB). False when the page is gone.
bool answer_by_script(GWeakRef* view_ref, uint64_t id, std::string& json) {
  // g_weak_ref_get returns a strong reference or null, so the view cannot be destroyed while it is
  // used here, and the reference has to be dropped again below.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(view_ref));
  if (!view) return false;
  const char* uri = webkit_web_view_get_uri(view);
  // The page may have changed since the call was made. If it is no longer an app page, nothing is
  // sent and the false result makes the sink answer the ordinary way.
  bool ok = uri && is_app_uri(uri);
  if (ok && !answer_by_channel(view, id, json)) {
    std::string script = answer_script(id, json);
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  g_object_unref(view);
  return ok;
}

// Answers a small call through WebKit's reply object, creating the value in
// the message's own script context.
class ReplySink final : public CallSink {
 public:
  // Takes its own references to the reply and the message because the answer may come long after
  // the signal handler has returned. The view is held weakly, so a pending call does not keep a
  // closed window's view alive.
  ReplySink(WebKitScriptMessageReply* reply, JSCValue* message, WebKitWebView* view, uint64_t id)
      : reply_(webkit_script_message_reply_ref(reply)),
        message_(JSC_VALUE(g_object_ref(message))),
        id_(id),
        channel_(page_has_channel(view)) {
    g_weak_ref_init(&view_, view);
  }

  // Where the page has the private channel, large texts of the answer can go beside it there.
  bool takes_texts() const override { return channel_; }
  // Tries to send the text and its large texts together over the private channel. If the view is
  // gone, shows another page or the channel declines, the texts are folded into one value by
  // embed_texts and take the normal path through answer.
  void answer_with_texts(std::string text, std::vector<std::string> texts) override {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&view_));
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    const bool sent = uri && is_app_uri(uri) && answer_by_channel(view, id_, text, &texts);
    // The uri string belongs to the view, so the reference is released only after its last use.
    if (view) g_object_unref(view);
    // The empty value says the answer came another way.
    answer(true, sent ? std::string() : embed_texts(text, texts));
  }
  // A sink destroyed without an answer still settles the call with an error, so the page is not
  // left waiting.
  ~ReplySink() override {
    if (reply_) answer(false, "the call was dropped");
    g_object_unref(message_);
    g_weak_ref_clear(&view_);
  }

  void answer(bool ok, std::string text) override {
    // Taking the pointer out first makes a second call a no-op, and it tells the destructor that
    // the answer has been given.
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    if (!reply) return;
    if (!ok) {
      // A C string: a NUL would cut the text short.
      webkit_script_message_reply_return_error_message(reply, page_error_text(std::move(text)).c_str());
    } else {
      // An empty value tells the page the answer arrived by script.
      if (text.size() > kLargeAnswer && answer_by_script(&view_, id_, text)) text.clear();
      // The bytes only borrow text, which outlives them in this scope. Passing a length rather
      // than a C string keeps any NUL inside the JSON text from ending it early.
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(message_), bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_bytes_unref(bytes);
    }
    // Balances the reference taken in the constructor; both the error and the value branch reach
    // this line.
    webkit_script_message_reply_unref(reply);
  }

 private:
  // An owned reference until the call is answered, null afterwards.
  WebKitScriptMessageReply* reply_;
  // An owned reference, kept because answer creates its value in this message's script context.
  JSCValue* message_;
  GWeakRef view_;
  uint64_t id_;
  bool channel_;
};

// Answers a call that came as a POST to the IPC path.
class SchemeSink final : public CallSink {
 public:
  // The added reference keeps the request open after the scheme handler returns, so the command
  // can answer later; answer releases it.
  SchemeSink(WebKitURISchemeRequest* request, WebKitWebView* view, uint64_t id)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), id_(id) {
    g_weak_ref_init(&view_, view);
  }
  ~SchemeSink() override {
    if (request_) answer(false, "the call was dropped");
    g_weak_ref_clear(&view_);
  }

  // The HTTP status is 200 even for a failed command; the first byte of the body carries the
  // outcome. A success with the value 5 is sent as "15", an error "bad" as "0bad", and a wholly
  // empty body means the answer went by script.
  void answer(bool ok, std::string text) override {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (!request) return;
    std::string body;
    // Errors are excluded by the test on ok, so they travel in the body whatever their size. A
    // large success also falls back to the body when answer_by_script returns false.
    if (!(ok && text.size() > kLargeAnswer && answer_by_script(&view_, id_, text))) {
      body.reserve(text.size() + 1);
      body += ok ? '1' : '0';
      body += text;
    }
    respond(request, 200, "text/plain; charset=utf-8", std::move(body));
    g_object_unref(request);
  }

 private:
  WebKitURISchemeRequest* request_;
  GWeakRef view_;
  uint64_t id_;
};

// Safe from any thread; the first answer wins, and one is always given.
class GtkResponder final : public Responder {
 public:
  GtkResponder(std::string name, std::unique_ptr<CallSink> sink) : name_(std::move(name)), sink_(std::move(sink)) {}
  // Runs when the last shared owner lets go. If the handler kept no copy and gave no answer, the
  // page gets this error instead of waiting.
  ~GtkResponder() override {
    if (!answered_.exchange(true)) send(false, fmt::format("Command {} ended without an answer", name_));
  }
  void resolve(std::string json_value) override {
    // exchange returns the previous value, so of several racing threads just one sees false and
    // goes on to use sink_.
    if (!answered_.exchange(true)) send(true, std::move(json_value));
  }
  void reject(std::string error_text) override {
    if (!answered_.exchange(true)) send(false, std::move(error_text));
  }
  bool takes_texts() const override { return takes_texts_; }
  void resolve_with_texts(std::string json_value, std::vector<std::string> texts) override {
    // Has to claim the answer like resolve and reject, because the next line empties sink_.
    if (answered_.exchange(true)) return;
    std::shared_ptr<CallSink> sink(std::move(sink_));
    run_on_main_soon([sink = std::move(sink), text = std::move(json_value), texts = std::move(texts)]() mutable {
      sink->answer_with_texts(std::move(text), std::move(texts));
    });
  }

 private:
  // Called only by whoever turned answered_ to true, which is what makes moving sink_ without a
  // lock valid. The sink itself is used on the main thread, where GTK and WebKit objects belong.
  void send(bool ok, std::string text) {
    // Held by a shared_ptr, the sink leaves the closure copyable; capturing the unique_ptr would
    // make it move-only.
    std::shared_ptr<CallSink> sink(std::move(sink_));
    run_on_main_soon(
        [sink = std::move(sink), ok, text = std::move(text)]() mutable { sink->answer(ok, std::move(text)); });
  }

  std::string name_;
  std::unique_ptr<CallSink> sink_;
  // Must stay declared after sink_, since members are initialised in declaration order. It is read
  // once here because sink_ is null after the answer, while takes_texts may still be called.
  const bool takes_texts_ = sink_ && sink_->takes_texts();
  std::atomic<bool> answered_{false};
};

// Unpacks a whole resource in one call. r.size is the unpacked size and sets the room available; a
// decoding failure, including output that does not fit, gives an empty string.
std::string decompress(const Resource& r) {
  std::string out(r.size, '\0');
  size_t out_size = r.size;
  if (BrotliDecoderDecompress(r.brotli.size(), r.brotli.data(), &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS)
    return {};
  // out_size went in as the capacity and came back as the number of bytes written, so this trims
  // any unused tail.
  out.resize(out_size);
  return out;
}

// Reads the POST body to the end straight into the parser's padded buffer,
// sized by the page's length hint (checked: a wrong hint only costs a copy).
Payload read_body(WebKitURISchemeRequest* request, size_t hint) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body counts as a call with an empty argument object.
  if (!in) return make_payload("{}");
  constexpr size_t kMaxHint = size_t{1} << 30;
  // The cap of 1 GiB keeps an absurd length header from causing a huge allocation; a longer body
  // simply continues in more.
  simdjson::padded_string exact(std::min(hint, kMaxHint));
  // A failed allocation shows as a null data pointer with a non-zero size. Switching to an empty
  // buffer sends the whole body through more.
  if (exact.size() > 0 && !exact.data()) exact = simdjson::padded_string(size_t{0});
  size_t got = 0;
  std::string more;  // only when the body is longer than the hint
  GError* error = nullptr;
  for (;;) {
    char* dst;
    size_t room;
    // Fills the exact buffer first, then grows more by 1 MiB per read. With a hint of 10 and a
    // body of 12 bytes, 10 land in exact and 2 in more, and the read that finds the end adds
    // nothing.
    if (got < exact.size()) {
      dst = exact.data() + got;
      room = exact.size() - got;
    } else {
      size_t old = more.size();
      more.resize(old + (size_t{1} << 20));
      dst = more.data() + old;
      room = size_t{1} << 20;
    }
    gssize n = g_input_stream_read(in, dst, room, nullptr, &error);
    // Cuts the 1 MiB just added down to what was read, or to nothing at the end or on an error. It
    // must come before got is advanced: got still tells which buffer this read used, and the read
    // that fills exact would otherwise shrink more, which had not grown.
    if (got >= exact.size()) more.resize(more.size() - room + static_cast<size_t>(std::max<gssize>(n, 0)));
    if (n <= 0) break;
    if (got < exact.size()) got += static_cast<size_t>(n);
  }
  if (error) g_error_free(error);
  g_object_unref(in);
  // The hint was exactly right, so the parser can take over the buffer without a copy. A body
  // shorter or longer than the hint is put together below.
  if (got == exact.size() && more.empty()) return adopt_payload(std::move(exact));
  std::string all(exact.data(), got);
  all += more;
  return make_payload(all);
}

// Checks the window, the origin and the page address, then the invoke key, then the call's
// headers, and reads the body only when all have passed. Refusals start with "0", the same failure
// mark SchemeSink::answer writes, so the page decodes them alike.
void handle_ipc_request(WebKitURISchemeRequest* request) {
  Backend& b = backend();
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* w = view ? b.find_view(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  auto header = [&](const char* name) -> const char* {
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
  };
  // WebKit sends Origin on every cross-origin request (and on POSTs from
  // opaque origins) but leaves it out when the page is of the same origin.
  const char* origin = header("Origin");
  const char* referer = header("Referer");
  // An Origin header decides by itself and must equal kAppOrigin. Without one, the Referer must be
  // an app address if it is present.
  bool same_origin = origin ? kAppOrigin == origin : (!referer || is_app_uri(referer));
  const char* page = w ? webkit_web_view_get_uri(w->view) : nullptr;
  if (!w || !same_origin || !page || !is_app_uri(page)) {
    respond(request, 403, "text/plain; charset=utf-8", std::string("0") + kRefusedOrigin);
    return;
  }
  const char* key = header(kKeyHeader);
  if (!key || !key_matches(key, b.options.invoke_key)) {
    respond(request, 403, "text/plain; charset=utf-8", std::string("0") + kRefusedKey);
    return;
  }
  const char* id_text = header(kCallHeader);
  const char* name_text = header(kCommandHeader);
  guint64 id = 0;
  // The whole name as the page sent it, NUL bytes too, so that a "not
  // found" answer names exactly that.
  std::optional<std::string> name = name_text ? percent_decode(name_text) : std::nullopt;
  // The id must be a decimal number that fits 64 bits, as the script path uses it to match an
  // answer to its call. A name that cannot be percent-decoded is refused too.
  if (!id_text || !g_ascii_string_to_unsigned(id_text, 10, 0, G_MAXUINT64, &id, nullptr) || !name) {
    respond(request, 400, "text/plain; charset=utf-8", std::string("0") + kRefusedMalformed);
    return;
  }
  std::string command = std::move(*name);
  // Only a size hint: without the header it stays 0, and read_body collects the body in 1 MiB
  // steps.
  guint64 length = 0;
  if (const char* l = header(kLengthHeader)) g_ascii_string_to_unsigned(l, 10, 0, G_MAXUINT64, &length, nullptr);
  b.dispatch(*w, std::move(command), read_body(request, static_cast<size_t>(length)),
             std::make_unique<SchemeSink>(request, w->view, id));
}

// The first request opens the configured windows and returns the first that could be opened. Once
// the first configured label exists, each further request gets an extra window of its own.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  Backend& b = backend();
  std::string error;
  Window* w = nullptr;
  if (!b.find(b.config->windows.empty() ? "main" : b.config->windows.front().label)) {
    for (const auto& wc : b.config->windows) {
      Window* opened = b.open_window(wc, error);
      if (!w) w = opened;
    }
  } else {
    // Further browsing contexts WebDriver asks for: app pages in windows of their own.
    static int n = 1;
    WindowConfig wc;
    // n is incremented before use and kept between calls, so the labels run automation-2,
    // automation-3 and so on without repeating.
    wc.label = fmt::format("automation-{}", ++n);
    wc.url = "index.html";
    wc.title = b.config->package.product_name;
    wc.width = 800;
    wc.height = 600;
    w = b.open_window(wc, error);
  }
  if (!w) g_printerr("brindlex: cannot create a web view for automation: %s\n", error.c_str());
  return w ? w->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  Backend& b = backend();
  b.automation_started = true;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, b.config->package.product_name.c_str());
  // Parts absent from the version text stay 0: "1.4" is reported as 1.4.0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(b.config->package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

}  // namespace

// Valid only while backend_running() is true, as it dereferences the pointer unchecked.
Backend& backend() { return *g_backend; }
bool backend_running() { return g_backend != nullptr; }

std::shared_ptr<Responder> make_responder(std::string name, std::unique_ptr<CallSink> sink) {
  return std::make_shared<GtkResponder>(std::move(name), std::move(sink));
}

// Tries the test commands, then the built-in plugins, then the app's handler, and stops at the
// first that takes the call. Both transports end up here after their own checks, differing only in
// the sink they pass.
void Backend::dispatch(Window& caller, std::string name, Payload payload, std::unique_ptr<CallSink> sink) {
  const std::string label = caller.label;  // the call may close the window
  if (test_command(caller, name, payload, sink)) return;
  if (is_plugin_command(name)) {
    // Plugin commands finish within this call, so the sink is answered directly, without a
    // responder or a trip through the main loop.
    PluginAnswer a = call_plugin(config->permissions, events, *this, label, name, std::move(payload));
    sink->answer(a.ok, std::move(a.text));
    return;
  }
  auto responder = make_responder(name, std::move(sink));
  // The handler may copy the shared responder and answer later from another thread. If no copy
  // outlives this function and nothing was answered, the responder's destructor reports it.
  Invocation inv{name, std::move(payload), label, responder};
  bool handled = false;
  try {
    handled = handler(inv);
  } catch (const std::exception& e) {
    // Has no effect if the handler answered before it threw, because the first answer wins.
    responder->reject(e.what());
    return;
  }
  if (!handled) responder->reject(not_found_text(name));
}

void Backend::deliver_event(std::string_view target, std::string_view event, const std::string& payload_json) {
  std::string script;
  for (const auto& w : windows) {
    // An empty target means every window; otherwise only the window with that label gets the
    // event.
    if (!target.empty() && w->label != target) continue;
    if (!events.has_listener(w->label, event)) continue;
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!uri || !is_app_uri(uri)) continue;
    // Built for the first window that qualifies and reused for the rest, so an event nobody
    // listens to costs no script.
    if (script.empty()) script = event_script(event, payload_json);
    webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void Backend::emit(std::string_view target, std::string_view event, std::string payload_json) {
  deliver_event(target, event, payload_json);
}

// The posted message counterpart of handle_ipc_request: here the key, id, name and arguments come
// in one envelope string instead of headers and a body. It returns TRUE on every path to mark the
// message as handled, even though the reply itself may follow later through ReplySink.
gboolean handle_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer) {
  Backend& b = backend();
  auto refuse = [reply](const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
    return TRUE;
  };
  Window* w = b.find_content(content);
  const char* page = w ? webkit_web_view_get_uri(w->view) : nullptr;
  if (!w || !page || !is_app_uri(page)) return refuse(kRefusedOrigin);
  if (!jsc_value_is_string(message)) return refuse(kRefusedMalformed);
  char* text = jsc_value_to_string(message);
  std::optional<CallEnvelope> env = text ? parse_envelope(text) : std::nullopt;
  // From here on refusals set result instead of returning, so that text is freed on every path.
  gboolean result = TRUE;
  if (!env) {
    result = refuse(kRefusedMalformed);
  } else if (!key_matches(env->key, b.options.invoke_key)) {
    result = refuse(kRefusedKey);
  } else {
    b.dispatch(*w, std::move(env->name), make_payload(env->args),
               std::make_unique<ReplySink>(reply, message, w->view, env->id));
  }
  g_free(text);
  return result;
}

void handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string host;
  // An address that does not parse leaves host empty, and the router decides what to do with that.
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)) {
    if (const char* h = g_uri_get_host(uri)) host = h;
    g_uri_unref(uri);
  }
  SchemeRoute route = route_scheme_request(host, method ? method : "GET", path ? path : "");
  if (route.kind == SchemeRoute::Kind::ipc) {
    handle_ipc_request(request);
    return;
  }
  // A picture, held text or resource that is not found falls through the later checks to the 404
  // at the end.
  if (route.kind == SchemeRoute::Kind::picture) {
    if (auto picture = pictures::serve(route.path)) {
      respond(request, 200, picture->mime.c_str(), std::move(picture->bytes));
      return;
    }
  }
  if (route.kind == SchemeRoute::Kind::picture_text) {
    if (auto text = pictures::held_text(route.path)) {
      respond(request, 200, "text/plain", std::move(*text));
      return;
    }
  }
  if (route.kind == SchemeRoute::Kind::resource) {
    for (const auto& r : backend().config->resources) {
      if (r.path != route.path) continue;
      // The string copy supplies the terminating NUL that a C string needs, and it lives until the
      // call is over.
      respond(request, 200, std::string(r.mime).c_str(), decompress(r));
      return;
    }
  }
  respond(request, 404, "text/plain", "Not Found");
}

// Returns nothing on success and otherwise the text of the error.
std::optional<std::string> Backend::open_uri(const std::string& uri) {
  // The scope check passed already; make sure GIO sees the same kind of address.
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "not a valid address";
  // GLib gives the scheme in lower case, so "HTTPS:" passes the comparison below as well. It is
  // copied because the parsed address is freed on the next line.
  std::string scheme = g_uri_get_scheme(parsed);
  g_uri_unref(parsed);
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return "scheme not allowed";
  // Placed after the scheme check, so an intercepted address has passed the same rules as one that
  // is really opened.
  if (test_intercept_open(uri)) return std::nullopt;
  GError* error = nullptr;
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch), &error);
  g_object_unref(launch);
  if (ok) return std::nullopt;
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace bx::fw::gtk

namespace bx::fw {

// Sets up the shared web context, opens the windows, runs the main loop until it quits and then
// takes everything down in order. The result is empty after a normal run, or says why the app
// could not start.
std::optional<std::string> run_application(const AppConfig& config, CommandHandler handler, const RunOptions& options) {
  using namespace gtk;
  g_set_prgname("brindlex");
  g_set_application_name(config.package.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display (is DISPLAY set?)";

  // Lives on this stack frame for the whole run; g_backend points at it before any callback that
  // needs it is registered.
  Backend b;
  b.config = &config;
  b.handler = std::move(handler);
  b.options = options;
  g_backend = &b;
  test_hooks_start(options);
  b.automation = test_automation_requested();

  // One context and one data manager for every window, so local storage and
  // broadcast channels are shared between them.
  std::string id = config.package.identifier.empty() ? "brindlex" : config.package.identifier;
  char* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  b.data_manager =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  b.context = webkit_web_context_new_with_website_data_manager(b.data_manager);
  start_bulk_channel(b);
  // Registered before any window opens, so the first page load already finds a handler for the
  // scheme.
  webkit_web_context_register_uri_scheme(
      b.context, std::string(kAppScheme).c_str(),
      +[](WebKitURISchemeRequest* request, gpointer) { handle_scheme_request(request); }, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(b.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());

  const Icon& icon = config.default_icon;
  // Accepts only pixels that match the dimensions at 4 bytes each: a 32 by 32 icon needs exactly
  // 4096 bytes. A shorter buffer would be read past its end.
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == static_cast<size_t>(icon.width * icon.height * 4)) {
    // Neither the bytes nor the pixbuf copies the pixels, so the config must outlive the default
    // icon.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  b.dialogs = make_file_dialogs();
  install_platform(make_gtk_platform(b.dialogs));
  watch_downloads(b);

  std::optional<std::string> failure;
  if (b.automation) {
    // WebDriver asks for the first view; the configured windows open then.
    webkit_web_context_set_automation_allowed(b.context, TRUE);
    g_signal_connect(b.context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  } else {
    for (const auto& wc : config.windows) {
      std::string error;
      if (!b.open_window(wc, error)) {
        // Stops at the first window that fails. Those already open are closed by the common
        // teardown below, and the main loop is not started.
        failure = fmt::format("cannot create window `{}`: {}", wc.label, error);
        break;
      }
    }
  }

  if (!failure) {
    main_loop_started();
    gtk_main();
    main_loop_ended();
  }

  install_platform(nullptr);
  while (!b.windows.empty()) gtk_widget_destroy(b.windows.back()->window);
  // The windows are gone by now; the loop above ends only because destroying a window also removes
  // it from b.windows. The channel goes before the context and the data manager.
  b.bulk.reset();
  g_object_unref(b.context);
  g_object_unref(b.data_manager);
  // Cleared last, so callbacks that fire while the windows and the context are being released can
  // still use backend().
  g_backend = nullptr;
  return failure;
}

}  // namespace bx::fw

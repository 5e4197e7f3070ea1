// The extension WebKit loads into each of the app's web processes. It gives
// the page's bridge (bridge_page.js) a way past WebKit's string conversions
// and IPC copies for large arguments and answers: the private channel to the
// core (bulk_client.h). Only an app-origin top frame gets it, in its main
// world, as a global that the bridge takes and removes before any other
// script of the page runs.
//
//   entry(settle) -> call        once per document; answers go to settle
//   call(id, name, bytes, parts, attachments[, nested]) -> bool   false: take WebKit's paths
//     parts: [JSON text, string value, JSON text, …, JSON text]; the string
//     values are sent as the inside of JSON strings, so the page never copies
//     them into one text
//     nested: the places in parts of string values that lie inside JSON text
//     which is itself a string value (a document sent in pieces): escaped twice
//     attachments: [Uint8Array, …], sent as they are after the text, which
//     names each by its place ({"$bytes": n})
//   settle(id, status, value, texts)
//                                1 resolved (value: a Uint8Array of the JSON
//                                text; texts: the strings that go in place of
//                                its {"$text": n}), 0 rejected (the error
//                                text, bytes or string), 2 not sent (send it
//                                another way), 3 a text of the answer has
//                                come (value: its UTF-8 bytes, for the page
//                                to answer decoded; the bytes are used again
//                                once it returns)
//
// The JavaScriptCore C API is used because only it reaches a string's UTF-16
// characters (the writer thread narrows them far faster than the engine's
// own UTF-8 conversion), and typed arrays are allocated by the engine and
// filled in place by the reader thread.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "framework/bridge.h"
#include "framework/bulk_protocol.h"
#include "framework/extension/bulk_client.h"
#include "framework/gtk/main_loop.h"

namespace {

using bx::fw::bulk::BulkClient;
using bx::fw::bulk::Escape;
namespace loop = bx::fw::gtk;

constexpr const char* kEntryName = "__brindlexBulk";
// Pieces the writer thread encodes one at a time: 2 Mi code units (4 MB of UTF-16).
constexpr size_t kPieceUnits = size_t{1} << 21;
constexpr size_t kMaxParts = 2 * 4096 + 1;
constexpr double kMaxCallId = 9007199254740992.0;  // 2^53: every id a page number holds exactly

struct Page {
  JSGlobalContextRef context = nullptr;                // retained
  JSObjectRef settle = nullptr;                        // protected
  JSObjectRef slice = nullptr;                         // String.prototype.slice as the document started, protected
  std::map<uint64_t, std::vector<JSValueRef>> beside;  // texts of answers still arriving, protected
  // Where texts beside an answer arrive, one after another: each is decoded
  // into a string as soon as it is whole, and the bytes are used for the
  // next. One array per text would keep every text's bytes beside its
  // string until the engine next collects, which an idle page puts off: a
  // project's pictures were held twice.
  JSObjectRef staging = nullptr;  // a Uint8Array, protected
  uint8_t* staging_bytes = nullptr;
  size_t staging_size = 0;
  bool staging_busy = false;  // a text is arriving into it
};

// A staging array over this size is let go once its answer has settled.
constexpr size_t kKeptStaging = size_t{8} << 20;

struct Extension {
  WebKitWebExtension* webkit = nullptr;
  BulkClient* client = nullptr;          // kept until the process ends
  std::map<uint64_t, Page> pages;        // main thread only
  std::map<GObject*, uint64_t> watched;  // pages whose end we are told of
  JSClassRef entry_class = nullptr;
  JSClassRef call_class = nullptr;
};

// What the entry and call functions know: whose they are, down to the
// document (a page's next document gets functions of its own).
struct Binding {
  Extension* ext;
  uint64_t page;
  JSGlobalContextRef context;
};

std::string utf8(JSStringRef s) {
  std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
  size_t n = JSStringGetUTF8CString(s, out.data(), out.size());
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

JSValueRef js_string(JSContextRef ctx, const char* text) {
  JSStringRef s = JSStringCreateWithUTF8CString(text);
  JSValueRef v = JSValueMakeString(ctx, s);
  JSStringRelease(s);
  return v;
}

JSValueRef fail(JSContextRef ctx, JSValueRef* exception, const char* text) {
  JSValueRef message = js_string(ctx, text);
  *exception = JSObjectMakeError(ctx, 1, &message, nullptr);
  return JSValueMakeUndefined(ctx);
}

void drop_staging(Page& p) {
  if (p.staging) JSValueUnprotect(p.context, p.staging);
  p.staging = nullptr;
  p.staging_bytes = nullptr;
  p.staging_size = 0;
  p.staging_busy = false;
}

void forget(Page& p) {
  for (auto& [call, texts] : p.beside)
    for (JSValueRef t : texts) JSValueUnprotect(p.context, t);
  drop_staging(p);
  if (p.settle) JSValueUnprotect(p.context, p.settle);
  if (p.slice) JSValueUnprotect(p.context, p.slice);
  if (p.context) JSGlobalContextRelease(p.context);
  p = Page{};
}

// Settles call `id`, with the texts that arrived beside its answer (dropped on a failure).
void settle(Page& p, uint64_t id, int status, JSValueRef value) {
  std::vector<JSValueRef> texts;
  if (auto it = p.beside.find(id); it != p.beside.end()) {
    texts = std::move(it->second);
    p.beside.erase(it);
  }
  if (p.settle) {
    JSValueRef list = JSObjectMakeArray(p.context, texts.size(), texts.data(), nullptr);
    JSValueRef args[4] = {JSValueMakeNumber(p.context, static_cast<double>(id)), JSValueMakeNumber(p.context, status),
                          value ? value : JSValueMakeUndefined(p.context),
                          status == 1 && list ? list : JSValueMakeUndefined(p.context)};
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(p.context, p.settle, nullptr, 4, args, &exception);
  }
  for (JSValueRef t : texts) JSValueUnprotect(p.context, t);
  if (p.staging_size > kKeptStaging && !p.staging_busy) drop_staging(p);
}

// A text beside an answer, its bytes whole in `bytes`: the page's string of
// it (settle status 3), kept for the answer to come. False when the page
// gave none.
bool keep_text(Page& p, uint64_t id, JSObjectRef bytes) {
  if (!bytes || !p.settle) return false;
  JSValueRef exception = nullptr;
  JSValueRef args[3] = {JSValueMakeNumber(p.context, static_cast<double>(id)), JSValueMakeNumber(p.context, 3), bytes};
  JSValueRef text = JSObjectCallAsFunction(p.context, p.settle, nullptr, 3, args, &exception);
  if (!text || exception || !JSValueIsString(p.context, text)) return false;
  JSValueProtect(p.context, text);
  p.beside[id].push_back(text);
  return true;
}

// The first `length` bytes of the staging array, as a view of their own.
JSObjectRef staged_view(Page& p, size_t length) {
  JSValueRef exception = nullptr;
  JSObjectRef buffer = JSObjectGetTypedArrayBuffer(p.context, p.staging, &exception);
  if (!buffer || exception) return nullptr;
  JSObjectRef view = JSObjectMakeTypedArrayWithArrayBufferAndOffset(p.context, kJSTypedArrayTypeUint8Array, buffer, 0,
                                                                    length, &exception);
  return exception ? nullptr : view;
}

Page* find_page(Extension* ext, uint64_t id) {
  auto it = ext->pages.find(id);
  return it == ext->pages.end() || !it->second.context ? nullptr : &it->second;
}

bool app_page(Extension* ext, uint64_t id) {
  WebKitWebPage* page = webkit_web_extension_get_page(ext->webkit, id);
  const char* uri = page ? webkit_web_page_get_uri(page) : nullptr;
  return uri && bx::fw::is_app_uri(uri);
}

// The page state a function belongs to while its document is the page's and
// the page shows the app.
Page* page_of(const Binding& b) {
  Page* p = find_page(b.ext, b.page);
  return p && p->context == b.context && app_page(b.ext, b.page) ? p : nullptr;
}

// A stretch of one argument string, read by the writer thread; the engine's
// string is released on the main thread, where it belongs.
class JsPiece final : public BulkClient::Piece {
 public:
  JsPiece(JSStringRef s, Escape how, bool ends) : s_(s) {
    escape = how;
    part_ends = ends;
  }
  ~JsPiece() override {
    JSStringRef s = s_;
    loop::post_to_main([s] { JSStringRelease(s); });
  }
  size_t units() const override { return JSStringGetLength(s_); }
  // The engine widens an 8-bit string to UTF-16 here, once, safely off its
  // own thread (the copy is made and published atomically).
  std::u16string_view text() override {
    return {reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s_)), JSStringGetLength(s_)};
  }

 private:
  JSStringRef s_;
};

// One Uint8Array of the page, kept alive until the writer thread sent it.
// The engine pins an array's buffer once its bytes are asked for, so the
// page cannot detach it meanwhile; it is let go on the main thread.
class JsAttachment final : public BulkClient::Attachment {
 public:
  JsAttachment(JSGlobalContextRef ctx, JSObjectRef array, std::span<const uint8_t> bytes)
      : ctx_(JSGlobalContextRetain(ctx)), array_(array), bytes_(bytes) {
    JSValueProtect(ctx_, array_);
  }
  ~JsAttachment() override {
    JSGlobalContextRef ctx = ctx_;
    JSObjectRef array = array_;
    loop::post_to_main([ctx, array] {
      JSValueUnprotect(ctx, array);
      JSGlobalContextRelease(ctx);
    });
  }
  std::span<const uint8_t> bytes() const override { return bytes_; }

 private:
  JSGlobalContextRef ctx_;
  JSObjectRef array_;
  std::span<const uint8_t> bytes_;
};

// The attachments argument: an array of Uint8Arrays; false for anything else.
bool add_attachments(JSContextRef ctx, Page& p, JSValueRef value, BulkClient::Attachments& out) {
  if (!JSValueIsArray(ctx, value)) return false;
  JSObjectRef list = JSValueToObject(ctx, value, nullptr);
  JSStringRef length_name = JSStringCreateWithUTF8CString("length");
  double count = JSValueToNumber(ctx, JSObjectGetProperty(ctx, list, length_name, nullptr), nullptr);
  JSStringRelease(length_name);
  if (!(count >= 0 && count <= static_cast<double>(bx::fw::bulk::kMaxAttachments))) return false;
  for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
    JSValueRef v = JSObjectGetPropertyAtIndex(ctx, list, i, nullptr);
    if (!v || JSValueGetTypedArrayType(ctx, v, nullptr) != kJSTypedArrayTypeUint8Array) return false;
    JSObjectRef array = JSValueToObject(ctx, v, nullptr);
    size_t length = JSObjectGetTypedArrayByteLength(ctx, array, nullptr);
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, array, nullptr);
    auto* at = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    if (!at && length > 0) return false;
    // Engines differ on whether that pointer is the view's first byte or its
    // buffer's: compare with the buffer's own.
    if (offset > 0) {
      JSObjectRef buffer = JSObjectGetTypedArrayBuffer(ctx, array, nullptr);
      auto* start =
          buffer ? static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx, buffer, nullptr)) : nullptr;
      if (!start) return false;
      at = start + offset;
    }
    out.push_back(std::make_unique<JsAttachment>(p.context, array, std::span<const uint8_t>(at, length)));
  }
  return true;
}

// Cuts one part into pieces with the document's own String.prototype.slice.
bool add_part(JSContextRef ctx, Page& p, JSValueRef part, Escape escape, BulkClient::Pieces& out) {
  JSStringRef whole = JSValueToStringCopy(ctx, part, nullptr);
  if (!whole) return false;
  size_t n = JSStringGetLength(whole);
  if (n <= kPieceUnits) {
    out.push_back(std::make_unique<JsPiece>(whole, escape, true));
    return true;
  }
  JSStringRelease(whole);
  JSObjectRef self = JSValueToObject(ctx, part, nullptr);
  for (size_t at = 0; at < n; at += kPieceUnits) {
    size_t end = std::min(n, at + kPieceUnits);
    JSValueRef range[2] = {JSValueMakeNumber(ctx, static_cast<double>(at)),
                           JSValueMakeNumber(ctx, static_cast<double>(end))};
    JSValueRef exception = nullptr;
    JSValueRef sub = self ? JSObjectCallAsFunction(ctx, p.slice, self, 2, range, &exception) : nullptr;
    JSStringRef s = sub && !exception ? JSValueToStringCopy(ctx, sub, nullptr) : nullptr;
    if (!s) return false;
    out.push_back(std::make_unique<JsPiece>(s, escape, end == n));
  }
  return true;
}

JSValueRef call_fn(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                   JSValueRef* exception) {
  auto* b = static_cast<Binding*>(JSObjectGetPrivate(function));
  Page* p = b ? page_of(*b) : nullptr;
  if (!p) return fail(ctx, exception, "the bulk channel belongs to the app page");
  if (argc < 5 || argc > 6 || !JSValueIsNumber(ctx, argv[0]) || !JSValueIsString(ctx, argv[1]) ||
      !JSValueIsBoolean(ctx, argv[2]) || !JSValueIsArray(ctx, argv[3]) || !JSValueIsArray(ctx, argv[4]) ||
      (argc == 6 && !JSValueIsArray(ctx, argv[5])))
    return fail(ctx, exception, "call(id, name, bytes, parts, attachments[, nested]): wrong arguments");
  double id = JSValueToNumber(ctx, argv[0], nullptr);
  if (!(id >= 0 && id <= kMaxCallId && std::floor(id) == id))
    return fail(ctx, exception, "call: the id must be a whole number from 0 to 2^53");
  JSObjectRef parts = JSValueToObject(ctx, argv[3], nullptr);
  JSStringRef length_name = JSStringCreateWithUTF8CString("length");
  double count = JSValueToNumber(ctx, JSObjectGetProperty(ctx, parts, length_name, nullptr), nullptr);
  JSStringRelease(length_name);
  if (!(count >= 1 && count <= kMaxParts && std::fmod(count, 2) == 1))
    return fail(ctx, exception, "call: parts must alternate JSON text and strings, text first and last");
  std::vector<JSValueRef> values;
  for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
    JSValueRef v = JSObjectGetPropertyAtIndex(ctx, parts, i, nullptr);
    if (!v || !JSValueIsString(ctx, v)) return fail(ctx, exception, "call: every part must be a string");
    values.push_back(v);
  }
  std::vector<Escape> escapes(values.size(), Escape::none);
  for (size_t i = 1; i < escapes.size(); i += 2) escapes[i] = Escape::string;
  if (argc == 6) {
    JSObjectRef nested = JSValueToObject(ctx, argv[5], nullptr);
    JSStringRef nested_length = JSStringCreateWithUTF8CString("length");
    double n = JSValueToNumber(ctx, JSObjectGetProperty(ctx, nested, nested_length, nullptr), nullptr);
    JSStringRelease(nested_length);
    if (!(n >= 0 && n <= count)) return fail(ctx, exception, "call: nested must list places in parts");
    for (unsigned i = 0; i < static_cast<unsigned>(n); ++i) {
      JSValueRef v = JSObjectGetPropertyAtIndex(ctx, nested, i, nullptr);
      double at = v && JSValueIsNumber(ctx, v) ? JSValueToNumber(ctx, v, nullptr) : -1;
      if (!(at >= 1 && at < count && std::floor(at) == at && std::fmod(at, 2) == 1))
        return fail(ctx, exception, "call: nested must name string values of parts");
      escapes[static_cast<size_t>(at)] = Escape::nested;
    }
  }
  if (!b->ext->client->usable()) return JSValueMakeBoolean(ctx, false);
  JSStringRef name_ref = JSValueToStringCopy(ctx, argv[1], nullptr);
  std::string name = name_ref ? utf8(name_ref) : std::string();
  if (name_ref) JSStringRelease(name_ref);
  BulkClient::Attachments attachments;
  if (!add_attachments(ctx, *p, argv[4], attachments))
    return fail(ctx, exception, "call: attachments must be Uint8Arrays");
  BulkClient::Pieces pieces;
  for (size_t i = 0; i < values.size(); ++i)
    if (!add_part(ctx, *p, values[i], escapes[i], pieces)) return JSValueMakeBoolean(ctx, false);
  bool bytes = JSValueToBoolean(ctx, argv[2]);
  return JSValueMakeBoolean(ctx, b->ext->client->call(b->page, static_cast<uint64_t>(id), bytes, std::move(name),
                                                      std::move(pieces), std::move(attachments)));
}

JSValueRef entry_fn(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                    JSValueRef* exception) {
  auto* b = static_cast<Binding*>(JSObjectGetPrivate(function));
  Page* p = b ? page_of(*b) : nullptr;
  if (!p) return fail(ctx, exception, "the bulk channel belongs to the app page");
  if (argc != 1 || !JSValueIsObject(ctx, argv[0]) || !JSObjectIsFunction(ctx, JSValueToObject(ctx, argv[0], nullptr)))
    return fail(ctx, exception, "entry(settle): settle must be a function");
  if (p->settle) JSValueUnprotect(p->context, p->settle);
  p->settle = JSValueToObject(ctx, argv[0], nullptr);
  JSValueProtect(p->context, p->settle);
  b->ext->client->attach(b->page);
  return JSObjectMake(ctx, b->ext->call_class, new Binding{*b});
}

void finalize_binding(JSObjectRef object) { delete static_cast<Binding*>(JSObjectGetPrivate(object)); }

JSClassRef function_class(const char* name, JSObjectCallAsFunctionCallback fn) {
  JSClassDefinition def = kJSClassDefinitionEmpty;
  def.className = name;
  def.callAsFunction = fn;
  def.finalize = finalize_binding;
  return JSClassCreate(&def);
}

void on_page_gone(gpointer data, GObject* gone) {
  auto* ext = static_cast<Extension*>(data);
  auto w = ext->watched.find(gone);
  if (w == ext->watched.end()) return;
  if (auto it = ext->pages.find(w->second); it != ext->pages.end()) {
    forget(it->second);
    ext->pages.erase(it);
  }
  ext->watched.erase(w);
}

// Every new document of every frame: only the app page's top frame gets the entry.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* web_page, WebKitFrame* frame, gpointer data) {
  auto* ext = static_cast<Extension*>(data);
  if (!webkit_frame_is_main_frame(frame)) return;
  uint64_t id = webkit_web_page_get_id(web_page);
  if (auto it = ext->pages.find(id); it != ext->pages.end()) forget(it->second);
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !bx::fw::is_app_uri(uri) || !ext->client->usable()) return;

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!ctx) return;
  Page& p = ext->pages[id];
  p.context = JSGlobalContextRetain(ctx);
  JSStringRef slice_source = JSStringCreateWithUTF8CString("String.prototype.slice");
  JSValueRef slice = JSEvaluateScript(ctx, slice_source, nullptr, nullptr, 1, nullptr);
  JSStringRelease(slice_source);
  if (!slice || !JSValueIsObject(ctx, slice)) {
    forget(p);
    return;
  }
  p.slice = JSValueToObject(ctx, slice, nullptr);
  JSValueProtect(ctx, p.slice);
  JSObjectRef entry = JSObjectMake(ctx, ext->entry_class, new Binding{ext, id, p.context});
  JSStringRef name = JSStringCreateWithUTF8CString(kEntryName);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, entry, kJSPropertyAttributeDontEnum, nullptr);
  JSStringRelease(name);
  if (ext->watched.emplace(G_OBJECT(web_page), id).second) g_object_weak_ref(G_OBJECT(web_page), on_page_gone, ext);
}

// Reader thread: the answer goes into a Uint8Array the engine allocates; a
// text beside it into the page's staging array when that is free.
struct Delivery {
  uint64_t page, call;
  JSGlobalContextRef context;  // retained
  JSObjectRef array;           // protected; null when staged
  size_t length = 0;
  JSObjectRef staged = nullptr;  // the staging array written into, protected
};

uint8_t* place(Extension* ext, uint64_t page, uint64_t call, uint64_t length, bool beside, void*& ticket) {
  uint8_t* to = nullptr;
  Delivery* d = nullptr;
  loop::run_on_main([&] {
    Page* p = find_page(ext, page);
    if (!p || !p->settle) return;
    if (beside && p->beside[call].size() >= bx::fw::bulk::kMaxAttachments) return;
    JSValueRef exception = nullptr;
    if (beside && !p->staging_busy) {
      if (p->staging_size < length || !p->staging) {
        drop_staging(*p);
        const size_t size = std::max<size_t>(length, size_t{1} << 20);
        JSObjectRef staging = JSObjectMakeTypedArray(p->context, kJSTypedArrayTypeUint8Array, size, &exception);
        if (!staging || exception) {
          std::string text =
              "a text of the answer (" + std::to_string(length) + " bytes) does not fit in the page's memory";
          settle(*p, call, 0, js_string(p->context, text.c_str()));
          return;
        }
        JSValueProtect(p->context, staging);
        p->staging = staging;
        p->staging_bytes = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(p->context, staging, nullptr));
        p->staging_size = size;
      }
      p->staging_busy = true;
      to = p->staging_bytes;
      // Kept alive while the reader thread writes, whatever becomes of the page.
      JSValueProtect(p->context, p->staging);
      d = new Delivery{page, call, JSGlobalContextRetain(p->context), nullptr, static_cast<size_t>(length), p->staging};
      return;
    }
    JSObjectRef array = JSObjectMakeTypedArray(p->context, kJSTypedArrayTypeUint8Array, length, &exception);
    if (!array || exception) {
      std::string text = "the answer (" + std::to_string(length) + " bytes) does not fit in the page's memory";
      settle(*p, call, 0, js_string(p->context, text.c_str()));
      return;
    }
    JSValueProtect(p->context, array);
    if (length > 0) to = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(p->context, array, nullptr));
    d = new Delivery{page, call, JSGlobalContextRetain(p->context), array};
  });
  ticket = d;
  return to;
}

void arrived(Extension* ext, void* ticket, int status) {
  auto* d = static_cast<Delivery*>(ticket);
  loop::post_to_main([ext, d, status] {
    Page* p = find_page(ext, d->page);
    const bool mine = p && p->context == d->context;
    if (mine && status < 0) {
      settle(*p, d->call, 0, js_string(p->context, "the bulk channel closed while the answer arrived"));
    } else if (mine && status == 2) {
      // Decoded now: a staged text's bytes are then free for the next one.
      const bool kept = keep_text(*p, d->call, d->array ? d->array : staged_view(*p, d->length));
      if (!kept) settle(*p, d->call, 0, js_string(p->context, "a text of the answer could not be read into the page"));
    } else if (mine && d->array) {
      settle(*p, d->call, status, d->array);
    }
    if (mine && d->staged) p->staging_busy = false;
    if (d->array) JSValueUnprotect(d->context, d->array);
    if (d->staged) JSValueUnprotect(d->context, d->staged);
    JSGlobalContextRelease(d->context);
    delete d;
  });
}

void failed(Extension* ext, uint64_t page, uint64_t call, bool sent) {
  loop::post_to_main([ext, page, call, sent] {
    Page* p = find_page(ext, page);
    if (!p) return;
    if (sent)
      settle(*p, call, 0, js_string(p->context, "the bulk channel closed before the answer came"));
    else
      settle(*p, call, 2, nullptr);
  });
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto* variant = const_cast<GVariant*>(data);
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(uss)"))) return;
  guint32 version = 0;
  const char* path = nullptr;
  const char* token = nullptr;
  g_variant_get(variant, "(u&s&s)", &version, &path, &token);
  if (version != bx::fw::bulk::kProtocolVersion) {
    g_printerr(
        "brindlex: the web extension speaks channel version %u, the core %u; large payloads take WebKit's paths\n",
        bx::fw::bulk::kProtocolVersion, version);
    return;
  }
  loop::main_loop_started();
  auto* ext = new Extension();
  ext->webkit = extension;
  ext->entry_class = function_class("BrindlexBulkEntry", entry_fn);
  ext->call_class = function_class("BrindlexBulkCall", call_fn);
  BulkClient::Hooks hooks;
  hooks.place = [ext](uint64_t page, uint64_t call, uint64_t length, bool beside, void*& ticket) {
    return place(ext, page, call, length, beside, ticket);
  };
  hooks.arrived = [ext](void* ticket, int status) { arrived(ext, ticket, status); };
  hooks.failed = [ext](uint64_t page, uint64_t call, bool sent) { failed(ext, page, call, sent); };
  ext->client = new BulkClient(path, token, std::move(hooks));
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   ext);
}

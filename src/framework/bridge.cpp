#include "framework/bridge.h"

#include <fmt/format.h>
#include <simdjson.h>

#include "common/json.h"

namespace bx::fw {

bool is_app_uri(std::string_view uri) {
  // The prefix includes the slash after the host, so "brindlex://localhost.x/",
  // "brindlex://localhost:1/" and "brindlex://u@localhost/" all fail.
  return uri.starts_with("brindlex://localhost/");
}

bool key_matches(std::string_view presented, std::string_view expected) {
  if (expected.empty()) return false;
  unsigned diff = presented.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char p = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    diff |= p ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0;
}

std::optional<CallEnvelope> parse_envelope(std::string_view message) {
  size_t nl = message.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::padded_string header(message.substr(0, nl));
  simdjson::dom::array arr;
  if (parser.parse(header).get_array().get(arr) != simdjson::SUCCESS || arr.size() != 3) return std::nullopt;
  std::string_view key, name;
  uint64_t id = 0;
  if (arr.at(0).get_string().get(key) != simdjson::SUCCESS) return std::nullopt;
  if (arr.at(1).get_uint64().get(id) != simdjson::SUCCESS) return std::nullopt;
  if (arr.at(2).get_string().get(name) != simdjson::SUCCESS) return std::nullopt;
  return CallEnvelope{std::string(key), id, std::string(name), message.substr(nl + 1)};
}

bool is_permitted(const PermissionTable& table, std::string_view window_label, std::string_view command) {
  for (const auto& grant : table.grants) {
    bool window_ok = false;
    for (const auto& w : grant.windows) window_ok = window_ok || w == window_label;
    if (!window_ok) continue;
    for (const auto& c : grant.commands)
      if (c == command) return true;
  }
  return false;
}

std::string refusal_text(std::string_view command, std::string_view window_label) {
  return fmt::format("command `{}` is not allowed for window `{}`: the permission table does not grant it", command,
                     window_label);
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point per '*'.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool url_in_scope(const PermissionTable& table, std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  for (const auto& pattern : table.opener_url_scope)
    if (glob_match(pattern, url)) return true;
  return false;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string not_found_text(std::string_view name) {
  return page_error_text(fmt::format("Command {} not found", name));
}

std::string page_error_text(std::string text) {
  if (text.find('\0') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\0')
      out += "\\u0000";
    else
      out += c;
  }
  return out;
}

namespace {

// Runs in the bridge's own script world, which page scripts cannot reach: it
// alone holds the key and the message handler. The page part talks to it
// through DOM events on the document carrying strings.
constexpr std::string_view kWorldScript = R"JS((() => {
  'use strict';
  const KEY = @KEY@;
  const mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brindlex;
  if (!mh) return;
  const doc = document;
  const keyJson = JSON.stringify(KEY);
  const ipcUrl = 'brindlex://localhost/__brindlex__/ipc';
  const send = (id, ok, text) =>
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-answer', { detail: id + '\n' + (ok ? '1' : '0') + '\n' + text }));
  doc.addEventListener('brindlex:ipc-call', (e) => {
    const d = e.detail;
    if (typeof d !== 'string') return;
    const a = d.indexOf('\n');
    const b = d.indexOf('\n', a + 1);
    const c = d.indexOf('\n', b + 1);
    if (a < 1 || b < 0 || c < 0) return;
    const id = d.slice(0, a);
    if (!/^[0-9]+$/.test(id)) return;
    const nameJson = d.slice(b + 1, c);
    const args = d.slice(c + 1);
    if (d.charCodeAt(a + 1) !== 49) {
      // An empty reply means the answer went to the page by script.
      mh.postMessage('[' + keyJson + ',' + id + ',' + nameJson + ']\n' + args).then(
        (v) => { if (typeof v === 'string' && v !== '') send(id, true, v); },
        (err) => send(id, false, err && typeof err.message === 'string' ? err.message : String(err)));
      return;
    }
    let name;
    try {
      name = encodeURIComponent(JSON.parse(nameJson));
    } catch (err) {
      send(id, false, String(err));
      return;
    }
    // The body goes as the string itself (a Blob body crashes WebKit; encoding
    // to bytes here first is slower than letting WebKit do it). Its length is
    // the byte count for ASCII, which large payloads (Base64) are.
    fetch(ipcUrl, {
      method: 'POST',
      headers: { 'X-Brindlex-Key': KEY, 'X-Brindlex-Call': id, 'X-Brindlex-Command': name,
                 'X-Brindlex-Length': String(args.length) },
      body: args,
    }).then((r) => r.text()).then(
      (t) => { if (t !== '') send(id, t.charCodeAt(0) === 49, t.slice(1)); },
      (err) => send(id, false, String(err)));
  });
})();
)JS";

constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  if (globalThis.__BRINDLEX_IPC__) return;
  const LABEL = @LABEL@;
  const OS = @OS@;
  const LARGE = @LARGE@;
  const doc = document;
  const pending = new Map();
  // Large answers arrive by script; numbering from the clock keeps a late
  // answer meant for the page before a reload from settling a call of this one.
  let nextCall = Date.now() * 1000;
  const settle = (id, ok, value) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  };
  doc.addEventListener('brindlex:ipc-answer', (e) => {
    const d = e.detail;
    if (typeof d !== 'string') return;
    const a = d.indexOf('\n');
    const id = Number(d.slice(0, a));
    const text = d.slice(a + 3);
    if (d.charCodeAt(a + 1) !== 49) { settle(id, false, text); return; }
    let value;
    try { value = JSON.parse(text); } catch (err) { settle(id, false, String(err)); return; }
    settle(id, true, value);
  });
  const invoke = (name, args) => new Promise((resolve, reject) => {
    let json;
    try { json = JSON.stringify(args === undefined ? {} : args); } catch (err) { reject(String(err)); return; }
    if (json === undefined) json = 'null';
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-call', {
      detail: id + '\n' + (json.length > LARGE ? '1' : '0') + '\n' + JSON.stringify(String(name)) + '\n' + json,
    }));
  });
  const listeners = new Map();
  let nextListener = 1;
  const on = (event, handler) => {
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler });
    return id;
  };
  const off = (id) => { listeners.delete(id); };
  const deliver = (event, payload) => {
    for (const [id, l] of [...listeners]) {
      if (l.event !== event) continue;
      try { l.handler({ event, id, payload }); } catch (err) { setTimeout(() => { throw err; }); }
    }
  };
  Object.defineProperty(globalThis, '__BRINDLEX_IPC__', {
    value: Object.freeze({ label: LABEL, os: OS, invoke, on, off, __answer: settle, __event: deliver }),
    writable: false, configurable: false, enumerable: false,
  });

  // Links meant for a new window open in the user's default application.
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => el && el.tagName === 'A');
    if (!a || !a.href) return;
    const base = doc.querySelector('base');
    const target = a.target || (base && base.target) || '';
    if (target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
      e.preventDefault();
      invoke('plugin:opener|open_url', { url: url.href }).catch((err) => console.error(err));
    }
  });
})();
)JS";

std::string fill(std::string_view tmpl, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out(tmpl);
  for (const auto& [name, value] : values) {
    size_t at = out.find(name);
    if (at != std::string::npos) out.replace(at, name.size(), value);
  }
  return out;
}

}  // namespace

std::string bridge_world_script(std::string_view invoke_key) {
  return fill(kWorldScript, {{"@KEY@", json::quoted(invoke_key)}});
}

std::string bridge_page_script(std::string_view window_label, std::string_view os_name) {
  return fill(kPageScript, {{"@LABEL@", json::quoted(window_label)},
                            {"@OS@", json::quoted(os_name)},
                            {"@LARGE@", std::to_string(kLargeAnswer)}});
}

std::string answer_script(uint64_t id, std::string_view json_value) {
  std::string s;
  s.reserve(json_value.size() + 64);
  s += "__BRINDLEX_IPC__.__answer(";
  s += std::to_string(id);
  s += ",true,";
  s += json_value;
  s += ");void 0";
  return s;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string s;
  s.reserve(payload_json.size() + event.size() + 64);
  s += "__BRINDLEX_IPC__.__event(";
  json::append_quoted(s, event);
  s += ",";
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");void 0";
  return s;
}

}  // namespace bx::fw

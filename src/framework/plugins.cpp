/*
 * Answers the "plugin:group|command" calls that pages make for events, windows and opening links.
 * call_plugin first checks that the calling window may use the name, then splits it and passes the
 * command to the handler of its group, which reads its arguments through Args and acts on the
 * EventRegistry or the PluginHost. Results come back as a PluginAnswer holding either JSON or an
 * error text; standard exceptions thrown on the way become error answers too. The caller's window
 * label goes along because listeners, default targets and the right to send some events depend on
 * it.
 */
#include "framework/plugins.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "common/json.h"
#include "framework/bridge.h"

namespace bx::fw {
namespace {

constexpr std::string_view kWindowNotFound = "window not found";

PluginAnswer ok(std::string json) { return {true, std::move(json)}; }
// The error answers in this file are all built here, so page_error_text is applied once and
// callers pass their text without it.
PluginAnswer fail(std::string text) { return {false, page_error_text(std::move(text))}; }
PluginAnswer null_answer() { return ok(std::string(json::null_text)); }

std::string event_arg(const Args& args, std::string_view key) {
  std::string event = args.str(key);
  if (!valid_event_name(event)) args.fail(key, "event names may only hold letters, digits, `-`, `/`, `:` and `_`");
  return event;
}

// A missing payload is sent as null, so the event still carries valid JSON. A given one is written
// out again from its parsed form.
std::string payload_arg(const Args& args) {
  auto e = args.opt_element("payload");
  return e ? simdjson::to_string(*e) : std::string(json::null_text);
}

// Window commands act on the caller's own window unless a label is given.
std::string target_label(const Args& args, std::string_view caller) {
  auto label = args.opt_str("label");
  return label ? *label : std::string(caller);
}

PluginAnswer position_answer(const std::optional<PhysicalPosition>& p) {
  if (!p) return fail(std::string(kWindowNotFound));
  nlohmann::ordered_json j;
  j["x"] = p->x;
  j["y"] = p->y;
  return ok(j.dump());
}

PluginAnswer size_answer(const std::optional<PhysicalSize>& s) {
  if (!s) return fail(std::string(kWindowNotFound));
  // ordered_json keeps the order of insertion; plain json would sort the keys and put height
  // before width.
  nlohmann::ordered_json j;
  j["width"] = s->width;
  j["height"] = s->height;
  return ok(j.dump());
}

// Events under "brindlex://" are the application's own (drops, window moves
// and sizes, close requests, asset changes): no page may send them, or a page
// could make another act on a forged drop or change. The live preview's three
// are sent by pages, each only by the window whose job it is.
std::optional<std::string> emit_refusal(std::string_view event, std::string_view caller) {
  struct PageEvent {
    std::string_view name, sender;
  };
  static constexpr PageEvent page_events[] = {{"brindlex://preview-sync", "main"},
                                              {"brindlex://preview-ready", "live-preview"},
                                              {"brindlex://preview-bounds", "live-preview"}};
  // Names outside the prefix are free for any window that may call emit at all.
  if (!event.starts_with("brindlex://")) return std::nullopt;
  for (const auto& e : page_events) {
    if (e.name != event) continue;
    if (caller == e.sender) return std::nullopt;
    return fmt::format("the event {} is sent only by the `{}` window", event, e.sender);
  }
  return fmt::format("the event {} is the application's own: pages cannot send it", event);
}

PluginAnswer event_command(std::string_view cmd, const Args& args, EventRegistry& events, PluginHost& host,
                           std::string_view caller) {
  if (cmd == "listen") {
    std::string event = event_arg(args, "event");
    uint32_t handler = args.u32("handler");
    // Filed under the caller's own label, which comes from the call and not from an argument, so a
    // page cannot register a listener in another window's name.
    events.add(caller, event, handler);
    return null_answer();
  }
  if (cmd == "unlisten") {
    std::string event = event_arg(args, "event");
    uint32_t id = args.u32("eventId");
    events.remove(caller, event, id);
    return null_answer();
  }
  if (cmd == "emit") {
    std::string event = event_arg(args, "event");
    // Has to stand before host.emit, as nothing after it looks at who is sending.
    if (auto refusal = emit_refusal(event, caller)) return fail(*refusal);
    host.emit({}, event, payload_arg(args));
    return null_answer();
  }
  if (cmd == "emit_to") {
    std::string target = args.str("target");
    std::string event = event_arg(args, "event");
    // The refusal depends on the caller and not on the target: naming a single receiver gives no
    // way round the rule for emit.
    if (auto refusal = emit_refusal(event, caller)) return fail(*refusal);
    host.emit(target, event, payload_arg(args));
    return null_answer();
  }
  return fail(not_found_text(fmt::format("plugin:event|{}", cmd)));
}

PluginAnswer window_command(std::string_view cmd, const Args& args, PluginHost& host, std::string_view caller) {
  // Worked out once for all the commands below; an unknown command is still refused at the end.
  const std::string label = target_label(args, caller);
  if (cmd == "outer_position") return position_answer(host.outer_position(label));
  if (cmd == "inner_size") return size_answer(host.inner_size(label));
  if (cmd == "outer_size") return size_answer(host.outer_size(label));
  if (cmd == "scale_factor") {
    auto f = host.scale_factor(label);
    // The optional is tested, not the number, so a window that is gone is told apart from one that
    // reports some value.
    if (!f) return fail(std::string(kWindowNotFound));
    return ok(nlohmann::json(*f).dump());
  }
  if (cmd == "title") {
    auto t = host.title(label);
    if (!t) return fail(std::string(kWindowNotFound));
    return ok(json::quoted(*t));
  }
  if (cmd == "close") return host.request_close(label) ? null_answer() : fail(std::string(kWindowNotFound));
  if (cmd == "destroy") return host.destroy(label) ? null_answer() : fail(std::string(kWindowNotFound));
  return fail(not_found_text(fmt::format("plugin:window|{}", cmd)));
}

PluginAnswer opener_command(std::string_view cmd, const Args& args, const PermissionTable& permissions,
                            PluginHost& host) {
  if (cmd != "open_url") return fail(not_found_text(fmt::format("plugin:opener|{}", cmd)));
  std::string url = args.str("url");
  // Permission to call open_url does not cover every address: the URL itself must also be in scope
  // before the host gets it.
  if (!url_in_scope(permissions, url)) return fail(fmt::format("Not allowed to open url {}", url));
  // A value from open_uri is the error text, so the branch is taken on failure.
  if (auto err = host.open_uri(url)) return fail(fmt::format("Failed to open url {}: {}", url, *err));
  return null_answer();
}

}  // namespace

PluginAnswer call_plugin(const PermissionTable& permissions, EventRegistry& events, PluginHost& host,
                         std::string_view window_label, const std::string& name, Payload payload) {
  // Checked before the name is split or the payload parsed, so a window without the permission
  // gets the refusal whatever its arguments are.
  if (!is_permitted(permissions, window_label, name)) return fail(refusal_text(name, window_label));
  // The prefix is cut by length and not compared, so the name has to begin with "plugin:". From
  // "plugin:event|emit_to" this leaves "event|emit_to"; the bar is at 5, giving group "event" and
  // command "emit_to".
  std::string_view rest = std::string_view(name).substr(std::string_view("plugin:").size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return fail(not_found_text(name));
  std::string_view group = rest.substr(0, bar);
  std::string_view cmd = rest.substr(bar + 1);
  try {
    // Inside the try block so that exceptions from reading the payload, like those from the
    // handlers, reach the page as an error answer.
    Args args(name, std::move(payload));
    if (group == "event") return event_command(cmd, args, events, host, window_label);
    if (group == "window") return window_command(cmd, args, host, window_label);
    if (group == "opener") return opener_command(cmd, args, permissions, host);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return fail(not_found_text(name));
}

}  // namespace bx::fw

/*
 * Forwards events to one process-wide sink, and drops them while none is set.
 */
#include "framework/events.h"

#include <mutex>

namespace bx::fw {
namespace {
std::mutex g_mutex;
std::shared_ptr<EventSink> g_sink;

std::shared_ptr<EventSink> sink() {
  // The returned copy keeps the sink alive and lets emit run without the lock held.
  std::lock_guard lock(g_mutex);
  return g_sink;
}
}  // namespace

void set_event_sink(std::shared_ptr<EventSink> s) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(s);
}

void emit_all(std::string_view event, std::string payload_json) {
  // The empty label stands for all windows.
  if (auto s = sink()) s->emit({}, event, std::move(payload_json));
}

void emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  if (auto s = sink()) s->emit(label, event, std::move(payload_json));
}

}  // namespace bx::fw

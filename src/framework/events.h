#pragma once
// Native events to the pages. Safe to call from any thread; without a running
// backend (tests) events go to whatever sink was installed, or nowhere.
#include <memory>
#include <string>
#include <string_view>

namespace bx::fw {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // target_label empty: every window.
  virtual void emit(std::string_view target_label, std::string_view event, std::string payload_json) = 0;
};

void set_event_sink(std::shared_ptr<EventSink> sink);
void emit_all(std::string_view event, std::string payload_json);
void emit_to(std::string_view label, std::string_view event, std::string payload_json);

}  // namespace bx::fw

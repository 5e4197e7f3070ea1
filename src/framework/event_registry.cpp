/*
 * Stores page listeners as a flat list of label, event and id triples, scanned linearly on each
 * lookup or change.
 */
#include "framework/event_registry.h"

#include <algorithm>

namespace bx::fw {

void EventRegistry::add(std::string_view label, std::string_view event, uint32_t id) {
  // Dropping an equal entry first keeps the triple unique, so has_listener turns false after one
  // remove however often it was added.
  remove(label, event, id);
  entries_.push_back({std::string(label), std::string(event), id});
}

void EventRegistry::remove(std::string_view label, std::string_view event, uint32_t id) {
  std::erase_if(entries_, [&](const Entry& e) { return e.id == id && e.label == label && e.event == event; });
}

void EventRegistry::clear_window(std::string_view label) {
  std::erase_if(entries_, [&](const Entry& e) { return e.label == label; });
}

bool EventRegistry::has_listener(std::string_view label, std::string_view event) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.label == label && e.event == event; });
}

}  // namespace bx::fw

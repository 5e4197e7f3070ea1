#pragma once
// Which page listeners each window has, so events reach only the windows that
// listen. Used on the main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx::fw {

class EventRegistry {
 public:
  void add(std::string_view label, std::string_view event, uint32_t id);
  void remove(std::string_view label, std::string_view event, uint32_t id);
  // A window's page was replaced or the window is gone.
  void clear_window(std::string_view label);
  bool has_listener(std::string_view label, std::string_view event) const;

 private:
  struct Entry {
    std::string label;
    std::string event;
    uint32_t id;
  };
  std::vector<Entry> entries_;
};

}  // namespace bx::fw

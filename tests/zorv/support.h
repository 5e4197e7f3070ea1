#pragma once
// Helpers of the container tests: hex for vectors and keys, the container
// commands by name, on top of the shared scratch folders and tool runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "../support/files.h"
#include "../support/module_router.h"
#include "../support/tools.h"
#include "zorv_crypto/commands.h"

namespace bx::test {

inline std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

inline std::vector<uint8_t> unhex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// The container module's commands, as the command table names them.
inline ModuleRouter& zorv_router() {
  static ModuleRouter router{{"load_zorv_file", zorv::load_zorv_file},
                             {"inspect_zorv_header", zorv::inspect_zorv_header},
                             {"save_zorv_file", zorv::save_zorv_file}};
  return router;
}

}  // namespace bx::test

/*
 * Gives the imaging tests their data: a manifest of cases, and the raw bytes of the files it
 * names, both found under one fixture directory.
 */
#pragma once
// Fixture files of tests/imaging/fixtures (made by make_fixtures.py).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/files.h"

namespace bx::test {

inline std::string fixture_path(const std::string& name) {
  // The path starts from a compile-time source directory, so the working directory does not
  // matter.
  return std::string(BX_SOURCE_DIR) + "/tests/imaging/fixtures/" + name;
}

inline std::vector<uint8_t> fixture(const std::string& name) {
  const std::string path = fixture_path(name);
  if (!std::ifstream(path)) throw std::runtime_error("missing fixture " + path);
  return read_bytes(path);
}

struct FixtureCase {
  std::string file;
  uint32_t width = 0, height = 0;
  int tolerance = 0;
  std::string expected;  // raw RGBA rows
};

inline std::vector<FixtureCase> fixture_manifest() {
  std::ifstream f(fixture_path("manifest.txt"));
  std::vector<FixtureCase> out;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    FixtureCase c;
    // Lines that lack a field or hold a malformed number are skipped, and names cannot contain
    // spaces.
    if (in >> c.file >> c.width >> c.height >> c.tolerance >> c.expected) out.push_back(c);
  }
  return out;
}

}  // namespace bx::test

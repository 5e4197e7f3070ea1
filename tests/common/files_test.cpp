// The file a save leaves is exactly its pieces, one after another, however
// many there are and however the kernel splits the writes.
#include "common/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/files.h"

namespace bx {
namespace {

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(WriteFileAtomic, WritesPiecesInOrder) {
  test::TempDir dir;
  const std::string big(3 << 20, 'b');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
  } cases[] = {
      {"none", {}},
      {"empty ones between", {"", "a", "", "", "c", ""}},
      {"more than one batch of the kernel's", std::vector<std::string>(1500, "xy")},
      {"large and small", {"head", big, "", "tail", big}},
  };
  for (auto& c : cases) {
    // Each piece different, so that a piece written twice or skipped shows.
    for (size_t i = 0; i < c.pieces.size(); ++i)
      if (c.pieces[i].size() == 2) c.pieces[i] = std::to_string(i) + ",";
    std::vector<std::string_view> views(c.pieces.begin(), c.pieces.end());
    std::string whole;
    for (const auto& p : c.pieces) whole += p;
    const auto path = dir.path() / "out.bin";
    write_file_atomic(path, std::span<const std::string_view>(views));
    EXPECT_EQ(contents(path), whole) << c.what;
  }
}

}  // namespace
}  // namespace bx

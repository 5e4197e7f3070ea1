// The interface's level-l1 label module must carry the value this build
// derives level-l1 keys from, or files written by one side would not open
// on the other.
#include <regex>

#include "support.h"
#include "zorv_crypto/container.h"

namespace bx::zorv {
namespace {

TEST(Level1Label, InterfaceModuleAgreesWithTheCore) {
  const std::string module = test::read_file(BX_BINARY_DIR "/generated/ui/level1Label.ts");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(module, m, std::regex(R"re(export const LEVEL1_LABEL = "((?:[^"\\]|\\.)*)";)re")))
      << module;
  std::string value;
  const std::string literal = m[1];
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
    value.push_back(literal[i]);
  }
  EXPECT_EQ(value, level1_label());
  EXPECT_EQ(value.size(), 34u);
}

}  // namespace
}  // namespace bx::zorv

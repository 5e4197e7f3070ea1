// The house JSON writer against nlohmann's, which the pages' parser agrees with.
#include "common/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace bx {
namespace {

TEST(Json, EscapesAsAnotherWriterDoes) {
  std::string every_control;
  for (char c = 0; c < 0x20; ++c) every_control += c;
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and backslash \\",
      every_control,
      "caf\xc3\xa9 \xe6\xbc\xab\xe7\x94\xbb \xf0\x9f\x98\x80",
      // Specials on both sides of the 16-byte stretches the writer skips at once.
      std::string(15, 'a') + "\"" + std::string(16, 'b') + "\n" + std::string(17, 'c') + "\\",
      std::string(32, '"'),
  };
  for (const std::string& t : texts) {
    EXPECT_EQ(json::quoted(t), nlohmann::json(t).dump()) << t;
    std::string inside;
    json::append_escaped(inside, t);
    EXPECT_EQ("\"" + inside + "\"", json::quoted(t));
  }
}

TEST(Json, ObjectWriterKeepsTheKeysInOrder) {
  std::string out;
  json::ObjectWriter(out)
      .text("name", "a \"b\"\n")
      .plain_text("url", "data:image/png;base64,AAAA")
      .number("size", 18446744073709551615u)
      .boolean("yes", true)
      .boolean("no", false)
      .null("none")
      .close();
  EXPECT_EQ(out, R"({"name":"a \"b\"\n","url":"data:image/png;base64,AAAA","size":18446744073709551615,)"
                 R"("yes":true,"no":false,"none":null})");
  const auto parsed = nlohmann::ordered_json::parse(out);
  EXPECT_EQ(parsed["name"], "a \"b\"\n");
  std::string empty;
  json::ObjectWriter(empty).close();
  EXPECT_EQ(empty, "{}");
}

}  // namespace
}  // namespace bx

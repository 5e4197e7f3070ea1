// The house JSON writer against nlohmann's, which the pages' parser agrees with.
#include "common/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bx {
namespace {

TEST(Json, EscapesAsAnotherWriterDoes) {
  std::string every_control;
  // All 32 control characters, added one at a time because the first is zero and would end a
  // string made from a plain literal.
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
  // Each call returns the writer, and the object is complete only after close(). The size is the
  // largest 64-bit unsigned value, which would come out changed if it went through a signed
  // integer or a double.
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
  // Reading the output back shows that it is valid JSON and that the escapes in "name" undo to the
  // original text.
  const auto parsed = nlohmann::ordered_json::parse(out);
  EXPECT_EQ(parsed["name"], "a \"b\"\n");
  std::string empty;
  json::ObjectWriter(empty).close();
  EXPECT_EQ(empty, "{}");
}

// The text as the writer makes it, handed over in pieces cut at `cuts`.
std::string ascii_of(std::string_view text, std::initializer_list<size_t> cuts = {}) {
  std::string out;
  json::AsciiWriter writer(out);
  size_t from = 0;
  // The cuts must rise and stay within the text: each piece runs from the last cut to the next,
  // and the rest follows after the loop. For "abcd" with cuts {1, 3} the pieces are "a", "bc" and
  // "d".
  for (size_t cut : cuts) {
    writer.append(text.substr(from, cut - from));
    from = cut;
  }
  writer.append(text.substr(from));
  // Only here does the writer learn that no more bytes will come, so a character still incomplete
  // at this point becomes a replacement character, as in the case "cut off at the end".
  writer.finish();
  return out;
}

TEST(Json, AsciiWriterKeepsEveryValue) {
  const std::string documents[] = {
      R"({"name":"plain","n":[1,2.5,null]})",
      "{\"name\":\"caf\xc3\xa9 \xe6\xbc\xab\xe7\x94\xbb \xf0\x9f\x98\x80\",\"\xe9\x8d\xb5\":\"\\\"q\\\\\"}",
      // Non-ASCII on both sides of the 16-byte stretches skipped at once.
      "[\"" + std::string(15, 'a') + "\xc3\xa9" + std::string(16, 'b') + "\xef\xbf\xbf" + std::string(17, 'c') + "\"]",
      "[\"\xe2\x82\xac\xf4\x8f\xbf\xbf\xc2\x80\"]",
  };
  for (const std::string& doc : documents) {
    const auto expected = nlohmann::json::parse(doc);
    // Whole, and cut at every byte, inside characters too.
    std::vector<std::string> outs = {ascii_of(doc)};
    // A cut inside a character leaves its first bytes in one append and the others in the next, so
    // the writer has to carry them over. The output must not depend on where the pieces end.
    for (size_t cut = 1; cut < doc.size(); ++cut) outs.push_back(ascii_of(doc, {cut}));
    // Twelve pieces of one byte each, then the rest, so a character near the start is spread over
    // more than two appends.
    outs.push_back(ascii_of(doc, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    for (const std::string& out : outs) {
      // The cast matters where char is signed: a byte such as 0xc3 would be negative there and
      // pass the comparison.
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
          << out;
      EXPECT_EQ(nlohmann::json::parse(out), expected) << out;
    }
  }
  // Above U+FFFF the escape is a surrogate pair. For U+1F600, taking off 0x10000 leaves 0xF600;
  // its upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
  EXPECT_EQ(ascii_of("\xf0\x9f\x98\x80"), "\\ud83d\\ude00");
  EXPECT_EQ(ascii_of("\xe6\xbc\xab", {1, 2}), "\\u6f2b");
}

// One replacement stands for the longest run that could still have begun a character, and for each
// byte that fits nowhere. So e6 bc before "a" gives one, but e0 80 80 gives three, since 80 can't
// follow e0. The result is the same when the bytes are split across pieces.
TEST(Json, AsciiWriterMakesBrokenBytesReplacementCharacters) {
  const struct {
    const char* what;
    std::string text;
    std::initializer_list<size_t> cuts;
    std::string expected;
  } cases[] = {
      {"a lone continuation byte", "a\x80z", {}, "a\\ufffdz"},
      {"a byte that never leads", "\xff\xc0", {}, "\\ufffd\\ufffd"},
      {"an overlong form", "\xe0\x80\x80", {}, "\\ufffd\\ufffd\\ufffd"},
      {"a surrogate", "\xed\xa0\x80", {}, "\\ufffd\\ufffd\\ufffd"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {}, "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"a character broken by ASCII",
       "\xe6\xbc"
       "a",
       {},
       "\\ufffda"},
      {"broken across two pieces",
       "\xe6\xbc"
       "a",
       {1},
       "\\ufffda"},
      {"broken by a new lead across pieces", "\xe6\xc3\xa9", {1}, "\\ufffd\\u00e9"},
      {"cut off at the end", "ok\xf0\x9f\x98", {}, "ok\\ufffd"},
      {"cut off at the end of the last piece", "ok\xf0\x9f\x98", {3, 4}, "ok\\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_of(c.text, c.cuts), c.expected) << c.what;
}

// Puts the texts back where the splitter left their markers.
std::string with_texts(std::string text, const std::vector<std::string>& texts) {
  for (size_t n = 0; n < texts.size(); ++n) {
    // The closing brace is part of the mark, so the mark for 1 is not found inside the one for 10.
    // A text with no marker in the document, such as the entry placed first by the test below, is
    // passed over.
    const std::string mark = "{\"$text\":" + std::to_string(n) + "}";
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), json::quoted(texts[n]));
  }
  return text;
}

TEST(Json, SplitLongStringsTakesOutValuesOnly) {
  // The minimum is inclusive: these 8 characters are taken out, while "1234567" with its 7 stays.
  const std::string l(8, 'x');  // long, for a minimum of 8
  const struct {
    const char* what;
    std::string text;
    std::string rest;
    std::vector<std::string> texts;
  } cases[] = {
      {"short strings stay", R"({"a":"short","b":["1234567"]})", R"({"a":"short","b":["1234567"]})", {}},
      {"values at every depth",
       "{\"a\":\"" + l + "\",\"b\":[\"" + l + "1\",{\"c\":\"" + l + "2\"}]}",
       R"({"a":{"$text":1},"b":[{"$text":2},{"c":{"$text":3}}]})",
       {l, l + "1", l + "2"}},
      {"a long key stays, even with space before its colon",
       "{\"" + l + "\" :\"" + l + "\"}",
       "{\"" + l + "\" :{\"$text\":1}}",
       {l}},
      {"a string with an escape stays",
       "[\"" + l + "\\\"q\",\"" + l + "\\\\\"]",
       "[\"" + l + "\\\"q\",\"" + l + "\\\\\"]",
       {}},
      {"an escaped backslash ends before the quote", "[\"a\\\\\",\"" + l + "\"]", "[\"a\\\\\",{\"$text\":1}]", {l}},
      {"a string that never ends stays with what follows",
       "[\"" + l + "\",\"" + l + "\\\"",
       "[{\"$text\":1},\"" + l + "\\\"",
       {l}},
      {"a document that is one long string", "\"" + l + "\"", R"({"$text":1})", {l}},
  };
  for (const auto& c : cases) {
    // The list already has an entry, so the first marker must be number 1: numbers are positions
    // in the whole list, and several documents can share one.
    std::vector<std::string> texts = {"earlier"};
    const std::string rest = json::split_long_strings(c.text, 8, texts);
    EXPECT_EQ(rest, c.rest) << c.what;
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), c.texts) << c.what;
    // The case with a string that never ends is not valid JSON and can't be parsed, so it gets
    // only the text comparisons above. For the others, putting the texts back must give the same
    // values as the source.
    if (nlohmann::json::accept(c.text)) {
      EXPECT_EQ(nlohmann::json::parse(with_texts(rest, texts)), nlohmann::json::parse(c.text)) << c.what;
    }
  }
}

}  // namespace
}  // namespace bx

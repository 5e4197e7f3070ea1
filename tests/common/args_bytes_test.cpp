// Fields that take a file's bytes: Base64 text as before, or the bytes
// themselves as an attachment of the call or inline.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/args.h"
#include "common/staged_bytes.h"

namespace bx {
namespace {

// Text gets the prefix "text:" and raw bytes come back bare, so a comparison shows which form was
// read as well as what it held: the string "QUJD" gives "text:QUJD", while the same Base64 under
// $bytes gives "ABC".
std::string as_text(const ByteInput& in) {
  return in.raw ? std::string(in.bytes.begin(), in.bytes.end()) : "text:" + std::string(in.text);
}

// Only ArgError is turned into text. Another type of exception passes through and fails the test,
// and a call that throws nothing gives a text that matches no expected message.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ArgError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(ArgsBytes, ReadsTextAttachmentsAndInlineBytes) {
  // The second attachment is empty, which must read as no bytes rather than as missing. The third
  // starts with a zero byte, so the expected string above the loop is built with its length, 3;
  // without it the literal would end at once.
  const std::vector<std::vector<uint8_t>> attached = {{'a', 'b', 'c'}, {}, {0, 0xff, 'z'}};
  struct Case {
    const char* json;
    std::string want;
  } cases[] = {
      {R"({"d":" QUJD "})", "text: QUJD "},  // text is handed on as it came
      {R"({"d":{"$bytes":0}})", "abc"},
      {R"({"d":{"$bytes":1}})", ""},
      {R"({"d":{"$bytes":2}})", std::string("\0\xff"
                                            "z",
                                            3)},
      {R"({"d":{"$bytes":"QUJD"}})", "ABC"},
      {R"({"d":{"$bytes":""}})", ""},
  };
  for (const auto& c : cases) {
    Args args("write_exported_image", make_payload(c.json, attached));
    EXPECT_EQ(as_text(args.bytes("d")), c.want) << c.json;
  }
  // The same attachment may be named twice; a list mixes the forms.
  Args list("export_webtoon_slices", make_payload(R"({"p":["QQ==",{"$bytes":0},{"$bytes":0}]})", attached));
  const auto items = list.bytes_list("p");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(as_text(items[0]), "text:QQ==");
  EXPECT_EQ(as_text(items[1]), "abc");
  // Equal data pointers, not just equal contents: naming an attachment twice gives two views of
  // the same storage, with no copy made for the second.
  EXPECT_EQ(items[2].bytes.data(), items[1].bytes.data());
}

TEST(ArgsBytes, RefusesWhatIsNeitherTextNorBytes) {
  // With one attachment the only valid number is 0, so 1 is the first one past the end. The case
  // with the largest 64-bit value shows that a huge number is refused as it stands, without
  // wrapping round to a valid one.
  const std::vector<std::vector<uint8_t>> one = {{'x'}};
  const std::string head = "invalid args `d` for command `c`: ";
  struct Case {
    const char* json;
    std::string reason;
  } cases[] = {
      {R"({})", "command c missing required key d"},
      {R"({"d":7})", "invalid type: integer `7`, expected a string"},
      {R"({"d":{}})", "invalid type: map, expected a string"},
      {R"({"d":{"$bytes":0,"more":1}})", "invalid type: map, expected a string"},
      {R"({"d":{"bytes":0}})", "invalid type: map, expected a string"},
      {R"({"d":{"$bytes":1}})", "attachment 1 is not there: the call came with 1"},
      {R"({"d":{"$bytes":18446744073709551615}})",
       "attachment 18446744073709551615 is not there: the call came with 1"},
      {R"({"d":{"$bytes":-1}})", "invalid type: integer `-1`, expected an attachment's number"},
      {R"({"d":{"$bytes":0.5}})", "invalid type: floating point `0.5`, expected an attachment's number"},
      {R"({"d":{"$bytes":null}})", "invalid type: null, expected an attachment's number"},
      {R"({"d":{"$bytes":"QQ"}})", "the bytes' Base64 is invalid: "},
  };
  for (const auto& c : cases) {
    Args args("c", make_payload(c.json, one));
    const std::string got = error_of([&] { args.bytes("d"); });
    // Only the start is compared, because the message for bad Base64 goes on after "is invalid: "
    // with a detail this table leaves open.
    EXPECT_TRUE(got.starts_with(head + c.reason)) << c.json << ": " << got;
  }
  // Without attachments (the call came by WebKit's own path) every number is refused.
  Args plain("c", make_payload(R"({"d":[{"$bytes":0}]})"));
  EXPECT_EQ(error_of([&] { plain.bytes_list("d"); }), head + "attachment 0 is not there: the call came with 0");
}

// Bytes an earlier command staged in the core: taken out of the store by the
// call that names them, and held by its Args until it is done.
TEST(ArgsBytes, TakesStagedBytesOnce) {
  StagedBytes& store = staged_bytes();
  // This store is the one Args takes from and it outlives the test, so the totals below are
  // compared with what it held at the start and not with zero.
  const uint64_t before = store.total();
  const uint64_t a = store.put({'p', 'g', '1'}), b = store.put({'p', 'g', '2'});
  const std::string head = "invalid args `d` for command `c`: ";
  {
    // In a fmt string doubled braces stand for single ones and {} takes a handle. With handles 5
    // and 6 the payload would be {"d":[{"$staged":5},"QQ==",{"$staged":6}]}.
    Args args("c", make_payload(fmt::format(R"({{"d":[{{"$staged":{}}},"QQ==",{{"$staged":{}}}]}})", a, b)));
    const auto items = args.bytes_list("d");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(store.total(), before);  // out of the store, yet still readable here
    EXPECT_EQ(as_text(items[0]), "pg1");
    EXPECT_EQ(as_text(items[1]), "text:QQ==");
    EXPECT_EQ(as_text(items[2]), "pg2");
    // Named again, by this call or another, they are not there.
    EXPECT_EQ(error_of([&] { args.bytes_list("d"); }),
              head + fmt::format("staged bytes {} are not there: already taken, released, or never staged", a));
  }
  const uint64_t c = store.put({'x'});
  // Unlike an attachment, a staged handle can't be named twice, even within one list: the first
  // entry takes the bytes and the second finds them gone, which fails the whole read.
  Args twice("c", make_payload(fmt::format(R"({{"d":[{{"$staged":{}}},{{"$staged":{}}}]}})", c, c)));
  EXPECT_EQ(error_of([&] { twice.bytes_list("d"); }),
            head + fmt::format("staged bytes {} are not there: already taken, released, or never staged", c));
  // The failed call doesn't put back what its first entry took; otherwise the total would be one
  // byte higher than before.
  EXPECT_EQ(store.total(), before);
}

TEST(ArgsBytes, RefusesStagedMarkersThatNameNoHandle) {
  const std::string head = "invalid args `d` for command `c`: ";
  struct Case {
    const char* json;
    std::string reason;
  } cases[] = {
      {R"({"d":{"$staged":18446744073709551615}})",
       "staged bytes 18446744073709551615 are not there: already taken, released, or never staged"},
      {R"({"d":{"$staged":0}})", "staged bytes 0 are not there: already taken, released, or never staged"},
      {R"({"d":{"$staged":-1}})", "invalid type: integer `-1`, expected a staged handle"},
      {R"({"d":{"$staged":"3"}})", "invalid type: string \"3\", expected a staged handle"},
      {R"({"d":{"$staged":1.5}})", "invalid type: floating point `1.5`, expected a staged handle"},
      {R"({"d":{"$staged":[1]}})", "invalid type: sequence, expected a staged handle"},
      {R"({"d":{"$staged":1,"$bytes":0}})", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    // The one attachment makes {"$bytes":0} valid on its own, so the last case is refused for
    // having two keys in one marker and not for a number that is out of range.
    Args args("c", make_payload(c.json, {{'x'}}));
    // Here the whole message must match. The string "3" is refused as a handle, although $bytes
    // does accept a string, which it reads as Base64.
    EXPECT_EQ(error_of([&] { args.bytes("d"); }), head + c.reason) << c.json;
  }
}

}  // namespace
}  // namespace bx

/*
 * Checks a store that swaps large Base64 image data URLs for short addresses and turns them back.
 * The tests make pictures with picture(), pass them to hold() or a whole document to
 * hold_in_json(), and then read them by key through serve() and held_text() or by address through
 * expand(). An address ends in a key made of a token, a dash and a number. The held pictures are
 * shared by the tests in this process, so each test uses seeds of its own.
 */
#include "common/picture_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"

namespace bx::pictures {
namespace {

// A Base64 data URL of `bytes` repeated until it is large enough to be held.
std::string picture(std::string_view mime, char seed) {
  // 13000 bytes become 17336 Base64 characters, 4 for each started group of 3, which is enough to
  // be held. Every seventh byte depends on its position and the others are the seed, so pictures
  // with different seeds differ.
  std::string bytes(13000, seed);
  for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
  std::string out = "data:" + std::string(mime) + ";base64,";
  append_base64(out, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return out;
}

// The address must contain the route prefix; the search result is used without a check.
std::string key_of(std::string_view address) {
  const size_t at = address.find(kRoutePrefix);
  return std::string(address.substr(at + kRoutePrefix.size()));
}

TEST(PictureStore, HoldsOnlyLargeBase64ImageDataUrls) {
  const std::string png = picture("image/png", 'a');
  const struct {
    const char* what;
    std::string text;
    bool held;
  } cases[] = {
      {"a PNG", png, true},
      {"a JPEG with a parameter", picture("image/jpeg;name=x.jpg", 'b'), true},
      {"too small", "data:image/png;base64,AAAA", false},
      {"not an image", picture("text/plain", 'c'), false},
      {"not Base64", "data:image/svg+xml;utf8," + std::string(kMinHeld, 'x'), false},
      {"no data after the comma", "data:image/png;base64," + std::string(kMinHeld, ' ').substr(kMinHeld), false},
      {"a quote in the header", "data:image/p\"g;base64," + std::string(kMinHeld, 'A'), false},
      {"plain text", std::string(kMinHeld * 2, 'A'), false},
  };
  // Apart from the small one and the one with no data, the refused texts reach kMinHeld, so it is
  // their form and not their size that keeps them out.
  for (const auto& c : cases) EXPECT_EQ(hold(c.text).has_value(), c.held) << c.what;

  const auto address = hold(png);
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->starts_with("brindlex://localhost/picture/")) << *address;
  // The address follows from the content: holding equal text again returns the first address, so a
  // caller may call hold() just to look one up, as the tests below do.
  EXPECT_EQ(hold(png), address) << "the same picture twice is held once";
  EXPECT_NE(hold(picture("image/png", 'z')), address);
}

TEST(PictureStore, ServesBytesAndTextOfHeldPictures) {
  const std::string jpeg = picture("image/jpeg", 'd');
  const std::string key = key_of(*hold(jpeg));
  const auto served = serve(key);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mime, "image/jpeg");
  // The store serves decoded bytes but gives back the held text as the full data URL, so the
  // expected bytes are decoded here from what follows the comma.
  const std::vector<uint8_t> expected = decode_base64(jpeg.substr(jpeg.find(',') + 1));
  EXPECT_EQ(served->bytes, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(held_text(key), jpeg);

  const std::string token = key.substr(0, key.find('-'));
  // A key must match exactly. A missing number, one that was never given out, a leading zero,
  // extra characters or a path around the key all find nothing, so a picture has just one spelling
  // of its key.
  for (const std::string& bad : {std::string(), token, token + "-", token + "-999999", token + "-01", key + "0x",
                                 std::string("0000000000000000-0"), "../" + key, key + "/"}) {
    EXPECT_FALSE(serve(bad)) << bad;
    EXPECT_FALSE(held_text(bad)) << bad;
  }
}

TEST(PictureStore, DocumentRoundTrip) {
  const std::string a = picture("image/png", 'e');
  const std::string b = picture("image/webp", 'f');
  // Longer than kMinHeld, to show that a long string which is no picture stays in the document.
  const std::string long_name(kMinHeld + 5, 'n');
  const std::string doc = R"({"pages":[{"image":{"src":")" + a + R"(","name":"a.png"}},)" + R"({"image":{"src":")" + b +
                          R"("},"popout":{"src":")" + a + R"("}},{")" + a + R"(":1,"memo":")" + long_name +
                          R"("}],"small":"data:image/png;base64,AAAA"})";
  const std::string held = hold_in_json(doc);
  // hold_in_json() has already stored both pictures, so these calls return the addresses it must
  // have written.
  const std::string pa = *hold(a), pb = *hold(b);
  // A key stays, and so do the long memo and the small picture.
  EXPECT_EQ(held, R"({"pages":[{"image":{"src":")" + pa + R"(","name":"a.png"}},)" + R"({"image":{"src":")" + pb +
                      R"("},"popout":{"src":")" + pa + R"("}},{")" + a + R"(":1,"memo":")" + long_name +
                      R"("}],"small":"data:image/png;base64,AAAA"})");
  EXPECT_EQ(expand(held), doc);
  // The original has no addresses in it, so there is nothing to replace and no copy of the text is
  // returned.
  EXPECT_EQ(expand(doc), std::nullopt);
}

TEST(PictureStore, ExpandsOnlyWholeStringsOfThisRun) {
  const std::string pic = picture("image/png", 'g');
  const std::string address = *hold(pic);
  // The token is the part of the key before the dash. It tells this run's addresses from those of
  // another run, which are left as they are.
  const std::string token = key_of(address).substr(0, key_of(address).find('-'));
  const struct {
    const char* what;
    std::string json;
    std::string expanded;
  } cases[] = {
      {"a value", R"({"src":")" + address + R"("})", R"({"src":")" + pic + R"("})"},
      {"in an array, twice", R"([")" + address + R"(",")" + address + R"("])",
       R"([")" + pic + R"(",")" + pic + R"("])"},
      {"inside a longer text", R"({"memo":"see )" + address + R"("})", R"({"memo":"see )" + address + R"("})"},
      {"with text after it", R"({"memo":")" + address + R"(1 2"})", R"({"memo":")" + address + R"(1 2"})"},
      {"quoted inside a text", R"({"memo":"\")" + address + R"(\""})", R"({"memo":"\")" + address + R"(\""})"},
      {"after an escaped backslash", R"({"memo":"\\",")" + address + R"("})", R"({"memo":"\\",")" + pic + R"("})"},
      {"another run's address", R"({"src":"brindlex://localhost/picture/0123456789abcdef-0"})",
       R"({"src":"brindlex://localhost/picture/0123456789abcdef-0"})"},
      {"nothing to expand", R"({"a":1})", R"({"a":1})"},
  };
  // Nothing expanded answers nothing, and the caller keeps its text.
  for (const auto& c : cases) {
    const std::optional<std::string> got = expand(c.json);
    EXPECT_EQ(got.has_value(), c.json != c.expanded) << c.what;
    EXPECT_EQ(got.value_or(c.json), c.expanded) << c.what;
  }

  // This run's token with a number it never gave out. Leaving such an address in place would lose
  // the picture without notice, so expand() throws, unlike for another run's address.
  const std::string missing = R"({"src":"brindlex://localhost/picture/)" + token + R"(-987654321"})";
  EXPECT_THROW(expand(missing), MissingPicture);
}

TEST(PictureStore, HoldsFromManyThreads) {
  std::vector<std::string> pics;
  for (char c = 'h'; c < 'p'; ++c) pics.push_back(picture("image/png", c));
  // One slot for each thread and picture, so no two threads write the same element: thread 2
  // writes picture 3 to slot 2 * 8 + 3 = 19.
  std::vector<std::string> addresses(pics.size() * 4);
  // A save expands a document while pictures are being held.
  const std::string first = picture("image/png", 'q');
  // Held before the threads start, so each expansion must succeed whatever the others are adding
  // meanwhile.
  const std::string doc = R"({"src":")" + *hold(first) + R"("})";
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while the threads are already running.
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < pics.size(); ++i) addresses[t * pics.size() + i] = *hold(pics[i]);
    });
  std::vector<std::optional<std::string>> expanded(50);
  threads.emplace_back([&] {
    for (auto& e : expanded) e = expand(doc);
  });
  // The results are read only after the joins, since nothing else orders the threads' writes
  // before these checks.
  for (auto& t : threads) t.join();
  for (const auto& e : expanded) EXPECT_EQ(e, R"({"src":")" + first + R"("})");
  // Threads that hold the same picture at the same time must all get one address, so each thread's
  // row is compared with that of thread 0.
  for (size_t t = 1; t < 4; ++t)
    for (size_t i = 0; i < pics.size(); ++i) EXPECT_EQ(addresses[t * pics.size() + i], addresses[i]);
  for (size_t i = 0; i < pics.size(); ++i) EXPECT_EQ(held_text(key_of(addresses[i])), pics[i]);
}

}  // namespace
}  // namespace bx::pictures

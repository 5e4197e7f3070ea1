// Writes small valid inputs for fuzz_container and fuzz_args into
// <dir>/container and <dir>/args, so a run starts past the first checks.
// Usage: fuzz_seeds <dir>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zorv_crypto/container.h"

namespace {

namespace fs = std::filesystem;
using namespace bx::zorv;

// Runs on across both directories: container_seeds writes seed-0 to seed-40, so the args files
// start at seed-41.
int written = 0;

// The directory must exist already, since ofstream creates files but not folders. A failed open
// leaves the stream in a failed state, so the one check after the write covers it too.
void put(const fs::path& dir, const std::string& bytes) {
  std::ofstream out(dir / ("seed-" + std::to_string(written++)), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write into " + dir.string());
}

std::string frame(std::string_view document) {
  std::string out;
  zstd_compress_frame(document, out);
  return out;
}

// The low two bits of ctrl hold the mode and the bits above them its options: 0x02 | 0x04 is mode
// 2 with one option bit set.
std::string with(uint8_t ctrl, const std::string& rest) { return std::string(1, static_cast<char>(ctrl)) + rest; }

void container_seeds(const fs::path& dir) {
  // Constants, so this function adds no randomness of its own. The lists must follow kSaltSize and
  // kNonceSize: too many values stop the build, too few are filled up with zeros.
  const std::array<uint8_t, kSaltSize> salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::array<uint8_t, kNonceSize> nonce{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  const std::optional<std::string> none;
  // Other secrets than the harness tries, so these open only at level l1.
  const std::optional<std::string> password = "seed password";
  const std::optional<std::string> owner_key = "seed owner";
  const std::string doc = R"({"pages":[{"id":"p1","elements":[]}],"title":"Sample — ページ"})";

  // Mode 0: whole files, with each secret selector.
  const std::string l1 = seal_container_with({doc, "l1", false, none, none}, salt, nonce);
  const std::string l1_archive = seal_container_with({"", "l1", true, none, none}, salt, nonce);
  const std::string l2 = seal_container_with({doc, "l2", false, password, none}, salt, nonce);
  const std::string l3 = seal_container_with({doc, "l3", true, none, owner_key}, salt, nonce);
  // Shifting by two gives 0, 4, 8 and 12, which leaves the mode bits at 0. Each of the three files
  // is paired with each selector, 12 seeds in all.
  for (uint8_t selector = 0; selector < 4; ++selector) {
    const auto ctrl = static_cast<uint8_t>(selector << 2);
    put(dir, with(ctrl, l1));
    put(dir, with(ctrl, l2));
    put(dir, with(ctrl, l3));
  }
  put(dir, with(0, l1_archive));
  // This seed and the next are prefixes of the l1 file, so they end early at the two size
  // constants.
  put(dir, with(0, l1.substr(0, kHeaderSize)));
  put(dir, with(0, l1.substr(0, kMinSealedSize)));

  // Mode 1: compressed documents, across limits and with the size hint.
  const std::string big(200000, 'x');
  // A zstd skippable frame: four magic bytes, a little-endian length of 3, then the content. The
  // explicit 11 is needed because the text holds zero bytes, and the literal is split because
  // "abc" would otherwise be read as more hex digits of \x00.
  const std::string skippable(
      "\x50\x2a\x4d\x18\x03\x00\x00\x00"
      "abc",
      11);
  // The bad and cut texts sit in well-formed frames, so decompression succeeds and the fault is in
  // the UTF-8. frame("") is a real frame around no text, while the last entry has no bytes at all.
  const std::vector<std::string> frames = {
      frame(doc),
      frame(""),
      frame("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
      frame("bad \xc3\x28 byte"),
      frame("cut \xe2\x82"),
      frame(doc) + frame(doc),
      skippable + frame(doc),
      frame(big + "\xe2\x82\xac" + big),
      "",
  };
  for (const std::string& f : frames) {
    // The control bytes come to 0x79 here and 0x25 on the next line; the single seed after the
    // loop uses 0x11.
    put(dir, with(0x01 | (7 << 3) | 0x40, f));
    put(dir, with(0x01 | 0x04 | (4 << 3), f));
  }
  put(dir, with(0x01 | (2 << 3), frames[0]));

  // Mode 2: documents to seal and open again.
  put(dir, with(0x02, doc));
  put(dir, with(0x02 | 0x04, "line\n\t\"quoted\" \\ \x01\x1f\x7f end"));
  put(dir, with(0x02, "not utf-8 \xff"));
  put(dir,
      with(0x02 | (4 << 3), R"({"src":"data:image/png;base64,QUJDRA==","t":"\"\u00e9\" 漫","l":[" a ",{"k":1}]})"));

  // Mode 3: text in pieces (count, lengths, text) for the UTF-8 checker and trimming.
  put(dir, with(0x03, std::string("\x03\x01\x02\x05", 4) + "\xe2\x80\x83 key \xf0\x9f\x98\x80 \xe3\x80\x80"));
  // Count 2, lengths 4 and 1: the first four text bytes end inside the sequence f0 9f 98, which
  // also lacks its last byte. The literal is split to keep the letter c out of \x98, and ed a0 80
  // would encode a surrogate, which UTF-8 forbids.
  put(dir, with(0x03, std::string("\x02\x04\x01", 3) + "ab\xf0\x9f\x98"
                                                       "c\xed\xa0\x80"));
  // A count of zero, so no lengths follow. Without the explicit size the string would stop at the
  // zero byte and be empty.
  put(dir, with(0x03, std::string("\x00", 1) + " \t\n\xc2\x85\xc2\xa0"));
}

void args_seeds(const fs::path& dir) {
  for (const char* json : {
           R"({"keyId":"recent-projects","secret":"s3cr3t"})",
           R"({"a":"text","b":42,"keyId":"k","secret":""})",
           R"({"a":["x","y","\u00e9"],"b":255,"keyId":"k2","secret":"\"quoted\"\n"})",
           R"({"a":true,"b":null,"keyId":null})",
           R"({"a":4294967295,"b":-1,"keyId":"nul\u0000inside","secret":"\ud83d\ude00"})",
           R"({"a":1.5e3,"b":18446744073709551615,"keyId":1})",
           R"({"a":{"nested":[1,2,{"c":false}]},"b":[],"secret":"x"})",
           R"({"a":256,"b":4294967296,"keyId":"","secret":"tab\tend"})",
           R"({"a":-0.0,"b":1e-7})",
           R"([1,2,3])",
           R"("just a string")",
           R"({})",
       })
    put(dir, json);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  try {
    const fs::path root = argv[1];
    // Existing directories are accepted, so a second run overwrites seeds of the same name.
    fs::create_directories(root / "container");
    fs::create_directories(root / "args");
    container_seeds(root / "container");
    args_seeds(root / "args");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  std::printf("%d seeds written under %s\n", written, argv[1]);
  return 0;
}

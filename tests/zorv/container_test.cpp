// The container format: header reading, key derivation against independently
// computed answers, the cipher against a published vector, and hand-built
// files with a fixed salt and nonce.
#include "zorv_crypto/container.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zstd.h>

#include <fstream>

#include "support.h"
#include "zorv_crypto/commands.h"

namespace bx::zorv {
namespace {

using test::hex;
using test::unhex;

// A secret that was not given, as opposed to one given as empty text. Levels l2 and l3 answer both
// with the same "required" error, which the tests below check side by side.
const std::optional<std::string> kNone;

// Everything after the flags byte is 0xAB filler, so the result suits header parsing but holds no
// genuinely sealed body. A `total` below the prefix length plus one would cut into the prefix or
// flags, because resize also shrinks.
std::vector<uint8_t> header_bytes(std::string_view prefix, uint8_t flags, size_t total) {
  std::vector<uint8_t> b(prefix.begin(), prefix.end());
  b.push_back(flags);
  b.resize(total, 0xAB);
  return b;
}

// Folds success and failure into one string, so a table row can hold either the header's JSON or
// the error text in the same column.
std::string header_outcome(const std::vector<uint8_t>& bytes) {
  try {
    const ContainerInfo info = parse_container_header(bytes);
    return to_json(info);
  } catch (const ContainerError& e) {
    return e.what();
  }
}

TEST(ContainerHeader, Table) {
  // The length is spelled out because the prefix ends in a NUL byte; built from the bare literal,
  // the view would stop after five characters.
  const std::string_view good{"ZORV\x01\x00", 6};
  const std::string l1 = R"({"securityLevel":"l1","isArchive":false})";
  // The header is 35 bytes: 6 of prefix, 1 of flags, 16 of salt and 12 of nonce. Length 34 is
  // therefore refused, while 35 parses even without room for a tag. Among the level bits 0x01,
  // 0x02 and 0x04 the highest one set wins, so 0x05 reads as l3. Bit 0x08 marks an archive and the
  // upper four bits are ignored, but with no level bit at all, as in 0xF8, the flags are an error.
  struct Row {
    std::string_view prefix;
    uint8_t flags;
    size_t length;
    std::string expected;
  } rows[] = {
      {good, 0x01, 34, std::string(msg::not_a_container)},
      {good, 0x01, 35, l1},
      {good, 0x01, 50, l1},
      {good, 0x01, 51, l1},
      {{"ZORV\x02\x00", 6}, 0x01, 51, std::string(msg::not_a_container)},
      {{"ZORV\x00\x01", 6}, 0x01, 51, std::string(msg::not_a_container)},
      {{"zorv\x01\x00", 6}, 0x01, 51, std::string(msg::not_a_container)},
      {{"Zorv\x01\x00", 6}, 0x01, 51, std::string(msg::not_a_container)},
      {good, 0x02, 51, R"({"securityLevel":"l2","isArchive":false})"},
      {good, 0x04, 51, R"({"securityLevel":"l3","isArchive":false})"},
      {good, 0x03, 51, R"({"securityLevel":"l2","isArchive":false})"},
      {good, 0x05, 51, R"({"securityLevel":"l3","isArchive":false})"},
      {good, 0x07, 51, R"({"securityLevel":"l3","isArchive":false})"},
      {good, 0x09, 51, R"({"securityLevel":"l1","isArchive":true})"},
      {good, 0x0A, 51, R"({"securityLevel":"l2","isArchive":true})"},
      {good, 0x0C, 51, R"({"securityLevel":"l3","isArchive":true})"},
      {good, 0xF1, 51, l1},
      {good, 0x00, 51, std::string(msg::bad_flags)},
      {good, 0x08, 51, std::string(msg::bad_flags)},
      {good, 0x10, 51, std::string(msg::bad_flags)},
      {good, 0xF8, 51, std::string(msg::bad_flags)},
  };
  for (const auto& r : rows)
    EXPECT_EQ(header_outcome(header_bytes(r.prefix, r.flags, r.length)), r.expected)
        << "flags " << int(r.flags) << " length " << r.length;
  EXPECT_EQ(header_outcome({}), msg::not_a_container);
}

// Levels are compared without folding case or trimming, and the error repeats the text exactly as
// given: "l1 " keeps its trailing space in the message.
TEST(ContainerKey, LevelTextMustBeExact) {
  const std::array<uint8_t, kSaltSize> salt{};
  for (std::string level : {"L1", "l4", "", "l1 ", "L2", "l"}) {
    try {
      derive_container_key(level, salt, std::string("pw"), std::string("owner"));
      // Reached only when the call above did not throw, so a level that is wrongly accepted fails
      // the test instead of passing unnoticed.
      ADD_FAILURE() << level;
    } catch (const ContainerError& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported security level: " + level);
    }
  }
}

std::string key_hex(std::string_view level, std::span<const uint8_t, kSaltSize> salt,
                    const std::optional<std::string>& password, const std::optional<std::string>& owner_key) {
  const SecretKey key = derive_container_key(level, salt, password, owner_key);
  return hex(key.bytes().data(), key.bytes().size());
}

// The salt travels as hex because raw bytes such as NUL cannot be passed as a command argument.
// The label sits between single quotes in the shell line, so it must not contain one. Python
// prints no newline and its stderr is kept apart, which leaves exactly the 64 hex digits to
// compare.
std::string python_sha256(std::string_view label, std::string_view salt_hex) {
  return test::run_tool(
             fmt::format(
                 "python3 -c 'import hashlib,sys; print(hashlib.sha256(sys.argv[1].encode()+bytes.fromhex(sys.argv[2]))"
                 ".hexdigest(), end=\"\")' '{}' {}",
                 label, salt_hex),
             test::Stderr::apart)
      .out;
}

// The Debian argon2 tool: Argon2id v0x13, 19,456 KiB, 2 passes, 1 lane.
std::string tool_argon2id(std::string_view secret, std::string_view salt) {
  // The tool reads the secret from standard input and hashes each byte of it, so the file is
  // written without a final newline. The salt goes on the command line as text, which limits
  // callers to printable salts without single quotes.
  test::TempDir dir;
  const std::string pw = dir / "pw";
  test::write_file(pw, secret);
  std::string out = test::run_tool(fmt::format("argon2 '{}' -id -t 2 -k 19456 -p 1 -l 32 -v 13 -r < '{}'", salt, pw),
                                   test::Stderr::apart)
                        .out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Copies exactly kSaltSize characters without checking the length, so the argument must be at
// least 16 characters long; anything after that is ignored.
std::array<uint8_t, kSaltSize> salt_of(std::string_view s) {
  std::array<uint8_t, kSaltSize> salt{};
  std::copy_n(s.begin(), kSaltSize, salt.begin());
  return salt;
}

TEST(ContainerKey, Level1IsSha256OfLabelAndSalt) {
  // The expected hash below is computed from this same label function and would follow a changed
  // label, so the length check is what pins the label itself.
  ASSERT_EQ(level1_label().size(), 34u);
  const auto salt = unhex("00ff102030405060708090a0b0c0d0e0");
  // A fixed-size span over a vector takes its length on the caller's word. The 32 hex digits above
  // give the 16 bytes it needs.
  const std::span<const uint8_t, kSaltSize> s(salt.data(), kSaltSize);
  const std::string expected = python_sha256(level1_label(), "00ff102030405060708090a0b0c0d0e0");
  // 32 bytes make 64 hex digits. A tool that is not installed or fails gives some other length,
  // and the test stops here rather than reporting a misleading key mismatch.
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(key_hex("l1", s, kNone, kNone), expected);
  // Secrets play no part at level l1.
  EXPECT_EQ(key_hex("l1", s, std::string("pw"), std::string("owner")), expected);
}

TEST(ContainerKey, Level2IsArgon2idOfThePasswordAsTyped) {
  const auto salt = salt_of("0123456789abcdef");
  const std::string expected = tool_argon2id("correct horse", "0123456789abcdef");
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(key_hex("l2", salt, std::string("correct horse"), kNone), expected);
  // The owner key is given as well, to show that it has no influence on an l2 key.
  EXPECT_EQ(key_hex("l2", salt, std::string("correct horse"), std::string("ignored")), expected);
  // Not trimmed: leading spaces change the key, and spaces alone are a password.
  EXPECT_EQ(key_hex("l2", salt, std::string("  correct horse"), kNone),
            tool_argon2id("  correct horse", "0123456789abcdef"));
  EXPECT_NE(key_hex("l2", salt, std::string("  correct horse"), kNone), expected);
  EXPECT_EQ(key_hex("l2", salt, std::string("   "), kNone), tool_argon2id("   ", "0123456789abcdef"));
  // An absent and an empty password are refused alike. The owner key is supplied in both cases to
  // show that it does not stand in for the password.
  for (const auto& pw : {kNone, std::optional<std::string>("")}) {
    try {
      derive_container_key("l2", salt, pw, std::string("owner"));
      ADD_FAILURE();
    } catch (const ContainerError& e) {
      EXPECT_EQ(std::string(e.what()), msg::password_required);
    }
  }
}

TEST(ContainerKey, Level3IsArgon2idOfTheTrimmedOwnerKey) {
  const auto salt = salt_of("fedcba9876543210");
  const std::string expected = tool_argon2id("owner-ключ-鍵", "fedcba9876543210");
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(key_hex("l3", salt, kNone, std::string("owner-ключ-鍵")), expected);
  // Both ends carry a mix of ASCII and Unicode blanks, and the key must still equal the one for
  // the bare text. The password passed alongside must not matter at l3.
  EXPECT_EQ(key_hex("l3", salt, std::string("pw"), std::string(" \t\u3000owner-ключ-鍵\u00A0\r\n")), expected);
  // An owner key made of blanks alone is empty once trimmed and so counts as missing. This is the
  // opposite of l2, where three spaces are a valid password.
  for (const auto& key : {kNone, std::optional<std::string>(""), std::optional<std::string>(" \u3000\n\u2029")}) {
    try {
      derive_container_key("l3", salt, std::string("pw"), key);
      ADD_FAILURE();
    } catch (const ContainerError& e) {
      EXPECT_EQ(std::string(e.what()), msg::owner_key_required);
    }
  }
}

TEST(ContainerKey, OwnerKeyTrimTable) {
  // Every character with the White_Space property, and some that only look blank.
  const char* white[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
                         "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                         "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* w : white) {
    // Two blanks in front and one behind show that trimming repeats until it meets other text,
    // while the single spaces inside "k e y" have to survive.
    const std::string s = std::string(w) + w + "k e y" + w;
    EXPECT_EQ(trim_unicode_white_space(s), "k e y") << hex(reinterpret_cast<const uint8_t*>(w), strlen(w));
  }
  // None of these has the White_Space property, though most of them show nothing on screen.
  // Trimming them would change the derived key of an owner key that contains them.
  const char* kept[] = {"\u200B", "\uFEFF", "\u180E", "\u00AD", "x", "\x1F"};
  for (const char* k : kept) {
    const std::string s = std::string(k) + "key" + k;
    EXPECT_EQ(trim_unicode_white_space(s), s) << hex(reinterpret_cast<const uint8_t*>(k), strlen(k));
  }
  EXPECT_EQ(trim_unicode_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_unicode_white_space(""), "");
}

TEST(Cipher, NistGcmVectors) {
  struct Vector {
    const char *key, *iv, *plain, *cipher, *tag;
  } vectors[] = {
      // GCM specification test cases 14 and 15 (AES-256, no additional data).
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
       "657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
       "a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  // Sealing and opening both work in place, so `data` goes from plaintext to ciphertext and back
  // within one pass, and each check depends on the step before it.
  for (const auto& v : vectors) {
    const auto key = unhex(v.key), iv = unhex(v.iv);
    auto data = unhex(v.plain);
    std::array<uint8_t, kTagSize> tag{};
    // The two calls report in opposite ways: the result of sealing tests false on success, while
    // that of opening tests true.
    ASSERT_FALSE(aes256gcm_seal(std::span<const uint8_t, kKeySize>(key.data(), kKeySize),
                                std::span<const uint8_t, kNonceSize>(iv.data(), kNonceSize), data, tag));
    EXPECT_EQ(hex(data.data(), data.size()), v.cipher);
    EXPECT_EQ(hex(tag.data(), tag.size()), v.tag);
    EXPECT_TRUE(aes256gcm_open(std::span<const uint8_t, kKeySize>(key.data(), kKeySize),
                               std::span<const uint8_t, kNonceSize>(iv.data(), kNonceSize), data, tag));
    EXPECT_EQ(hex(data.data(), data.size()), v.plain);
    // A wrong tag is refused and nothing decrypted is left behind.
    tag[0] ^= 1;
    // Starts from fresh ciphertext, because `data` holds plaintext again after the successful
    // open.
    auto again = unhex(v.cipher);
    EXPECT_FALSE(aes256gcm_open(std::span<const uint8_t, kKeySize>(key.data(), kKeySize),
                                std::span<const uint8_t, kNonceSize>(iv.data(), kNonceSize), again, tag));
    // Two hex digits per byte, all zero: the buffer is wiped when the tag does not match, so a
    // caller that overlooks the result finds no unauthenticated plaintext in it.
    EXPECT_EQ(hex(again.data(), again.size()), std::string(again.size() * 2, '0'));
  }
}

// ---- hand-built containers -------------------------------------------------

const std::array<uint8_t, kSaltSize> kSalt = salt_of("saltsaltsaltsalt");
// Fixed, like the salt, so that built files are the same on each run and can be compared byte for
// byte. Real saves must not do this, since GCM needs a new nonce for each message under one key;
// seal_container draws its own.
const std::array<uint8_t, kNonceSize> kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Compresses at level 3, the level the sealing code must use too, because LayoutAndFrame compares
// its output with this one byte for byte. The buffer starts at zstd's worst-case size and is then
// cut to what was written.
std::string frame(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// A level-l1 file around `plain` (the bytes that would be the compressed document).
std::vector<uint8_t> build_l1(std::string_view plain, uint8_t flags = 0x01) {
  // The bytes are appended in file order: prefix, flags, salt, nonce, body, tag. The salt used to
  // derive the key has to be the one written here, or the file cannot be opened.
  std::vector<uint8_t> file(kContainerPrefix.begin(), kContainerPrefix.end());
  file.push_back(flags);
  file.insert(file.end(), kSalt.begin(), kSalt.end());
  file.insert(file.end(), kNonce.begin(), kNonce.end());
  file.insert(file.end(), plain.begin(), plain.end());
  // Room for the tag is made before any span into the vector is taken; growing it afterwards could
  // move the storage and leave the spans dangling.
  file.resize(file.size() + kTagSize);
  const SecretKey key = derive_container_key("l1", kSalt, kNone, kNone);
  // Covers the body alone, after the 35 header bytes. It is encrypted where it lies, and the tag
  // goes directly behind it.
  std::span<uint8_t> body(file.data() + kHeaderSize, plain.size());
  EXPECT_FALSE(aes256gcm_seal(key.bytes(), kNonce, body,
                              std::span<uint8_t, kTagSize>(file.data() + kHeaderSize + plain.size(), kTagSize)));
  return file;
}

struct Opened {
  bool ok;
  std::string text;  // document or error
  ContainerInfo info;
};

// Takes the file by value, so a test can open the same bytes repeatedly whatever opening does to
// its buffer. Only ContainerError becomes a result; another exception ends the test as a failure.
Opened open_copy(std::vector<uint8_t> file, const std::optional<std::string>& pw = kNone,
                 const std::optional<std::string>& owner = kNone, uint64_t cap = kMaxDocumentSize) {
  try {
    auto out = open_container(file, OpenInput{pw, owner, cap});
    return {true, std::move(out.document), out.info};
  } catch (const ContainerError& e) {
    return {false, e.what(), {}};
  }
}

TEST(ContainerOpen, HandBuiltFiles) {
  const std::string big(200000, 'x');
  struct Row {
    const char* name;
    // These bytes are properly encrypted by build_l1, so the tag check passes and a bad row fails
    // in the later stage it is aimed at, decompression or the UTF-8 check.
    std::string plain;
    bool ok;
    // Two examples of the UTF-8 wording: in "ab\xC3(" the "(" breaks the sequence begun at index
    // 2, so 1 byte is invalid; in "ab\xE2\x82" the text ends while a third byte is still due, so
    // it is incomplete. In the row across pieces, E2 is byte 131071, the last of the first
    // 131072-byte piece, and the sequence breaks in the next one.
    std::string expected;  // document, or the error's beginning
  } rows[] = {
      {"one frame", frame("{\"a\":1}"), true, "{\"a\":1}"},
      {"two frames in a row", frame("Hello, ") + frame("world"), true, "Hello, world"},
      {"empty frame", frame(""), true, ""},
      {"no frame at all", "", true, ""},
      {"truncated frame", frame(big).substr(0, frame(big).size() - 1), false, "zstd decompression failed: "},
      {"header cut short", frame("abc").substr(0, 3), false, "zstd decompression failed: "},
      {"trailing garbage", frame("abc") + "garbage!", false, "zstd decompression failed: "},
      {"not a frame", "plain text", false, "zstd decompression failed: "},
      {"invalid byte", frame("ab\xC3("), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 2"},
      {"cut sequence at the end", frame("ab\xE2\x82"), false,
       "Invalid UTF-8 payload: incomplete utf-8 byte sequence from index 2"},
      {"surrogate", frame("a\xED\xA0\x80"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 1"},
      {"overlong", frame("\xC0\xAF"), false, "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 0"},
      {"past U+10FFFF", frame("\xF4\x90\x80\x80"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 0"},
      // The decompressor hands out 128 KiB pieces: a fault right after a piece boundary.
      {"fault across pieces", frame(std::string(131071, 'a') + "\xE2\x82(" + "tail"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 2 bytes from index 131071"},
      // An invalid sequence whose breaking byte starts a sequence the piece cuts off
      // (fuzz findings): the whole text's fault, not an incomplete one.
      {"invalid before a cut lead byte", frame("\xF4\xC3"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 0"},
      {"two bytes before a cut lead byte", frame("\xE2\x82\xC3"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 2 bytes from index 0"},
      {"invalid before a lead byte at a piece's end", frame(std::string(131070, 'a') + "\xE2\xC3\xA9tail"), false,
       "Invalid UTF-8 payload: invalid utf-8 sequence of 1 bytes from index 131070"},
      // A damaged frame wins over bad text before it: decompression comes first.
      {"bad text then bad frame", frame("\xFF") + "junk", false, "zstd decompression failed: "},
  };
  for (const auto& r : rows) {
    const Opened o = open_copy(build_l1(r.plain));
    // The text is cut to 200 characters so that a failing row does not flood the log with a large
    // document.
    EXPECT_EQ(o.ok, r.ok) << r.name << ": " << o.text.substr(0, 200);
    if (r.ok)
      EXPECT_EQ(o.text, r.expected) << r.name;
    else
      EXPECT_EQ(o.text.substr(0, r.expected.size()), r.expected) << r.name << ": " << o.text;
  }
}

TEST(ContainerOpen, MultiByteTextAcrossPieces) {
  // One repeat is 20 bytes, made of characters 1 to 4 bytes long. Piece boundaries at multiples of
  // 131072 thus fall at offsets 12, 4, 16 and 8 within a repeat, each time inside a character, so
  // the checker must carry unfinished sequences over.
  std::string doc;
  while (doc.size() < 600000) doc += "ページ😀é𝄞a";
  const Opened o = open_copy(build_l1(frame(doc)));
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(o.text, doc);
}

TEST(ContainerOpen, InflationPastTheCapIsADecompressionError) {
  const std::string zeros(3 << 20, '0');
  // The frame itself is valid and holds 3 MiB; the 1 MiB cap, 1048576 bytes, is the sole reason it
  // is refused.
  const Opened capped = open_copy(build_l1(frame(zeros)), kNone, kNone, 1 << 20);
  EXPECT_FALSE(capped.ok);
  EXPECT_EQ(capped.text, "zstd decompression failed: decompressed document is larger than 1048576 bytes");
  // A document exactly as large as the cap is still accepted.
  EXPECT_TRUE(open_copy(build_l1(frame(zeros)), kNone, kNone, 3 << 20).ok);
}

// A level-l1 file whose one frame declares `declared` bytes and holds one
// empty block (67 bytes, as the fuzzer's finding was).
std::vector<uint8_t> declares_more_than_it_holds(uint64_t declared) {
  std::string frame = "\x28\xB5\x2F\xFD\xE0";  // magic; single segment, 8-byte content size
  // The size field is little-endian, so the lowest byte is written first.
  for (int k = 0; k < 8; ++k) frame += static_cast<char>(declared >> (8 * k));
  // The explicit length keeps the two NUL bytes. The frame is then 4 + 1 + 8 + 3 = 16 bytes, which
  // with 35 of header and 16 of tag makes the 67-byte file the test asserts.
  frame += std::string("\x01\x00\x00", 3);  // the last block: raw, empty
  return build_l1(frame);
}

// Pass the field name with its colon. std::stol skips the blanks before the number and stops at
// the unit, so the result is in KiB; a field that is not found gives -1.
long status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

// The declared size is a claim anyone can make (level-l1 keys ship with the
// program): opening such a file must neither reserve nor touch that much
// memory. Each load runs in a child with little address space to spare and
// reports its answer and how far its resident memory rose.
TEST(ContainerOpen, DeclaredSizeIsNotTakenOnTrust) {
#if BX_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  const std::string too_much = "zstd decompression failed: Frame requires too much memory for decoding";
  struct Row {
    uint64_t declared;
    std::string loaded;  // the load's answer
    std::string opened;  // the document, or the error of opening it whole
  } rows[] = {
      {uint64_t{64} << 20, R"({"jsonPayload":"","securityLevel":"l1","isArchive":false})", ""},
      {uint64_t{1} << 30, too_much, too_much},
      {kMaxDocumentSize, too_much, too_much},
  };
  test::TempDir dir;
  const std::string path = dir / "claims.zorv";
  for (const auto& r : rows) {
    const std::vector<uint8_t> file = declares_more_than_it_holds(r.declared);
    ASSERT_EQ(file.size(), 67u);
    test::write_file(path, file);
    // Each claim is tried both ways, through the load command reading the file from disk and
    // through open_container on bytes in memory. A fresh child per attempt keeps one attempt's
    // memory out of the next one's figures.
    for (bool whole : {false, true}) {
      const auto end = test::run_in_child([&] {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long rss = status_kib("VmRSS:");
        struct rlimit lim;
        // The limit is the present address space plus 256 MiB, turned from KiB into bytes.
        // Reserving the declared 1 GiB would fail under it, even if the memory were never touched.
        // It is set in the child, so the test process keeps its own limit.
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(status_kib("VmSize:") + 256 * 1024) * 1024;
        setrlimit(RLIMIT_AS, &lim);
        std::string answer;
        try {
          answer = whole ? open_copy(file).text : run_zorv_load(path, kNone, kNone);
        } catch (const ContainerError& e) {
          // Caught here rather than in run_in_child, which would return the error text without the
          // memory figure after it.
          answer = e.what();
        }
        // The peak is reported relative to the level before opening, so memory inherited from the
        // test process does not count.
        return answer + "\n" + std::to_string(status_kib("VmHWM:") - rss);
      });
      ASSERT_TRUE(WIFEXITED(end.status)) << r.declared;
      // Splits at the last newline, because the figure comes last and the answer may contain
      // newlines itself.
      const size_t nl = end.out.rfind('\n');
      ASSERT_NE(nl, std::string::npos) << end.out;
      EXPECT_EQ(end.out.substr(0, nl), whole ? r.opened : r.loaded) << r.declared << (whole ? " whole" : " load");
      // The figures are in KiB, so the bound is 16 MiB. That is well under the smallest claim of
      // 64 MiB, and touching the declared size would break it in any row.
      EXPECT_LT(std::stol(end.out.substr(nl + 1)), 16 * 1024) << r.declared << (whole ? " whole" : " load");
    }
  }
}

TEST(ContainerOpen, ShortFilesWithAValidHeader) {
  // 35 bytes end right after the nonce and 50 are one short of header plus tag. The header parses
  // in each case, so the error is the decryption one and not "not a container".
  for (size_t length : {35, 36, 50}) {
    const Opened o = open_copy(header_bytes(kContainerPrefix, 0x01, length));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, msg::decryption_failed) << length;
  }
}

TEST(ContainerOpen, TamperSweep) {
  const std::vector<uint8_t> file = build_l1(frame(R"({"schemaVersion":1,"pages":[]})"));
  ASSERT_TRUE(open_copy(file).ok);
  // Starts after the prefix and flags. A changed salt yields another key, while a changed nonce,
  // body or tag fails authentication, and all of them must give the same message.
  for (size_t i = 7; i < file.size(); ++i) {
    for (uint8_t bit : {0x01, 0x80}) {
      auto damaged = file;
      damaged[i] ^= bit;
      const Opened o = open_copy(damaged);
      EXPECT_FALSE(o.ok) << "offset " << i;
      EXPECT_EQ(o.text, msg::decryption_failed) << "offset " << i;
    }
  }
  // The header is not authenticated: the archive bit and bits 4 to 7 only change what is reported.
  for (uint8_t bit : {0x08, 0x10, 0x20, 0x40, 0x80}) {
    auto changed = file;
    // Byte 6 holds the flags. Flipping 0x08 turns 0x01 into 0x09, an archive at the same level, so
    // the key stays the same and the document still opens.
    changed[6] ^= bit;
    const Opened o = open_copy(changed);
    ASSERT_TRUE(o.ok) << int(bit) << o.text;
    EXPECT_EQ(o.text, R"({"schemaVersion":1,"pages":[]})");
    EXPECT_EQ(o.info.is_archive, bit == 0x08);
  }
  // The tag is the last 16 bytes, so losing or gaining one byte shifts both the tag and the data
  // it covers.
  auto cut = file;
  cut.pop_back();
  EXPECT_EQ(open_copy(cut).text, msg::decryption_failed);
  auto longer = file;
  longer.push_back(0);
  EXPECT_EQ(open_copy(longer).text, msg::decryption_failed);
}

// ---- sealing -------------------------------------------------------------------

TEST(ContainerSeal, LayoutAndFrame) {
  const std::string doc = R"({"projectName":"Tōkyō 東京","pages":[]})";
  const std::optional<std::string> pw("pw"), owner("owner");
  struct Row {
    const char* level;
    bool archive;
    uint8_t flags;
  } rows[] = {{"l1", false, 0x01}, {"l1", true, 0x09}, {"l2", false, 0x02}, {"l2", true, 0x0A}, {"l3", true, 0x0C}};
  for (const auto& r : rows) {
    // Salt and nonce are passed in, which makes each offset below predictable. Both secrets are
    // given for each level, and the level alone decides which one counts.
    const std::string file = seal_container_with({doc, r.level, r.archive, pw, owner}, kSalt, kNonce);
    const std::string expected_frame = frame(doc);
    // 51 is the fixed overhead: 6 prefix, 1 flags, 16 salt, 12 nonce and 16 tag bytes.
    ASSERT_EQ(file.size(), 51 + expected_frame.size()) << r.level;
    EXPECT_EQ(file.substr(0, 6), kContainerPrefix);
    EXPECT_EQ(uint8_t(file[6]), r.flags);
    EXPECT_EQ(file.substr(7, 16), std::string(kSalt.begin(), kSalt.end()));
    EXPECT_EQ(file.substr(23, 12), std::string(kNonce.begin(), kNonce.end()));
    // Decrypting gives exactly one level-3 zstd frame without checksum.
    std::vector<uint8_t> body(file.begin() + 35, file.end() - 16);
    const SecretKey key = derive_container_key(r.level, kSalt, pw, owner);
    // Decrypts with the cipher directly instead of open_container, so a layout mistake shared by
    // sealing and opening would still show.
    ASSERT_TRUE(aes256gcm_open(key.bytes(), kNonce, body,
                               std::span<const uint8_t, kTagSize>(
                                   reinterpret_cast<const uint8_t*>(file.data()) + file.size() - 16, kTagSize)));
    EXPECT_EQ(std::string(body.begin(), body.end()), expected_frame);
    // Frame header descriptor (RFC 8878): bit 2 content checksum, bits 0-1 dictionary id.
    ASSERT_GT(body.size(), 5u);
    EXPECT_EQ(hex(body.data(), 4), "28b52ffd");
    EXPECT_EQ(body[4] & 0x07, 0);
    // The first frame must span the whole body, which rules out a second frame or stray bytes
    // behind it.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(body.data(), body.size()), body.size());
  }
}

TEST(ContainerSeal, FreshSaltAndNonceEverySave) {
  const std::string doc = "same document";
  const std::optional<std::string> pw("pw");
  const std::string a = seal_container({doc, "l2", false, pw, kNone});
  const std::string b = seal_container({doc, "l2", false, pw, kNone});
  // Offsets 7 and 23 are where salt and nonce begin. Document and password are the same in both
  // saves, so a difference here can come only from the random source.
  EXPECT_NE(a.substr(7, 16), b.substr(7, 16));
  EXPECT_NE(a.substr(23, 12), b.substr(23, 12));
  for (const auto& f : {a, b}) {
    const Opened o = open_copy(std::vector<uint8_t>(f.begin(), f.end()), pw);
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_EQ(o.text, doc);
  }
}

TEST(ContainerSeal, ErrorsInTheirOrder) {
  int draws = 0;
  // Counts the requests while still delivering real random bytes. A seal that gets past the level
  // check makes two, which the rows use to show how far it went before failing.
  const RandomFill counting = [&](std::span<uint8_t> out) {
    ++draws;
    secure_random(out);
  };
  struct Row {
    const char* level;
    std::optional<std::string> pw, owner;
    std::string expected;
    int draws;
  } rows[] = {
      // The level is checked before anything is drawn.
      {"L2", std::string("pw"), kNone, "Unsupported security level: L2", 0},
      {"l2", kNone, kNone, std::string(msg::password_required), 2},
      {"l2", std::string(""), std::string("owner"), std::string(msg::password_required), 2},
      {"l3", std::string("pw"), std::string(" \t "), std::string(msg::owner_key_required), 2},
  };
  for (const auto& r : rows) {
    draws = 0;
    try {
      seal_container({"doc", r.level, false, r.pw, r.owner}, counting);
      ADD_FAILURE() << r.level;
    } catch (const ContainerError& e) {
      EXPECT_EQ(std::string(e.what()), r.expected);
    }
    EXPECT_EQ(draws, r.draws) << r.level;
  }
}

TEST(ContainerSeal, FailingRandomSourceFailsTheSeal) {
  // The error must reach the caller as a RandomSourceError, so that no file is produced from a
  // salt or nonce that was never filled.
  const RandomFill broken = [](std::span<uint8_t>) { throw RandomSourceError("no entropy"); };
  EXPECT_THROW(seal_container({"doc", "l1", false, kNone, kNone}, broken), RandomSourceError);
}

TEST(ContainerOpen, LevelsAndSecrets) {
  // The owner key is sealed with blanks around it and opens without them, as it is trimmed on both
  // sides. The double space inside "the owner  key" is not collapsed, and " s3cret" fails because
  // passwords are not trimmed.
  const std::optional<std::string> pw("s3cret"), owner("  the owner key ");
  const std::string l1 = seal_container({"one", "l1", false, kNone, kNone});
  const std::string l2 = seal_container({"two", "l2", true, pw, kNone});
  const std::string l3 = seal_container({"three", "l3", false, kNone, owner});
  // Sealing returns a string while open_copy takes a byte vector.
  auto v = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Row {
    const std::string* file;
    std::optional<std::string> pw, owner;
    bool ok;
    std::string expected;
  } rows[] = {
      {&l1, std::string("any"), std::string("thing"), true, "one"},
      {&l2, kNone, kNone, false, std::string(msg::password_required)},
      {&l2, std::string("wrong"), kNone, false, std::string(msg::decryption_failed)},
      {&l2, std::string(" s3cret"), kNone, false, std::string(msg::decryption_failed)},
      {&l2, std::string("s3cret"), std::string("ignored"), true, "two"},
      {&l3, std::string("s3cret"), kNone, false, std::string(msg::owner_key_required)},
      {&l3, kNone, std::string("the owner key"), true, "three"},
      {&l3, kNone, std::string("\u3000the owner key\n"), true, "three"},
      {&l3, kNone, std::string("the owner  key"), false, std::string(msg::decryption_failed)},
  };
  for (const auto& r : rows) {
    const Opened o = open_copy(v(*r.file), r.pw, r.owner);
    EXPECT_EQ(o.ok, r.ok) << r.expected;
    EXPECT_EQ(o.text, r.expected);
  }
  EXPECT_TRUE(open_copy(v(l2), pw).info.is_archive);
}

// Pieces split anywhere give the same verdict as the whole text.
TEST(Utf8, CheckerAgreesWithWholeTextAtEverySplit) {
  const std::string texts[] = {"plain ascii",       "ページ😀é",
                               "ab\xC3(",           "ab\xE2\x82",
                               "x\xF0\x9F\x98",     "x\xF0\x80\x80\x80",
                               "\xED\xA0\x80z",     "ok\xE2\x82\xACok\xFF",
                               "\xF4\x8F\xBF\xBF",  "\xC2",
                               "\xF4\xC3",          "\xE2\x82\xC3",
                               "ok\xF0\x9F\xC3\xA9"};
  for (const auto& t : texts) {
    const auto whole = first_utf8_fault(t);
    // Tries each pair a <= b, so the three pieces may be empty and a cut can fall inside any
    // sequence. The 4 bytes of "ab\xC3(" give 15 splits.
    for (size_t a = 0; a <= t.size(); ++a) {
      for (size_t b = a; b <= t.size(); ++b) {
        Utf8Checker c;
        c.feed(std::string_view(t).substr(0, a));
        c.feed(std::string_view(t).substr(a, b - a));
        c.feed(std::string_view(t).substr(b));
        // A sequence left open at the end of a piece may continue in the next one, so it can be
        // judged incomplete only once finish says that no more text follows.
        const auto split = c.finish();
        ASSERT_EQ(split.has_value(), whole.has_value()) << t << " " << a << " " << b;
        if (whole) {
          // The index counts from the start of the whole text, not of the piece in which the fault
          // came to light.
          EXPECT_EQ(split->index, whole->index) << t << " " << a << " " << b;
          EXPECT_EQ(split->length, whole->length) << t << " " << a << " " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bx::zorv

// libFuzzer entry for the project container reader. The first byte picks
// what the rest is:
//   mode 0: a whole project file, opened with no, empty, blank or fixed
//           secrets (header, secret and decryption failure paths);
//   mode 1: the compressed document, sealed here with a known level-l1 key
//           so decompression, the size limit and the UTF-8 check see
//           arbitrary bytes; checked against two drives of zstd;
//   mode 2: a document, sealed by the writer and opened again;
//   mode 3: text cut into pieces for the streaming UTF-8 checker, and the
//           owner-key trimming.
// Each result is compared with an independent reading of the same bytes.
#include <simdjson.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "fuzz/utf8_reference.h"
#include "zorv_crypto/commands.h"
#include "zorv_crypto/container.h"

namespace {

using namespace bx::zorv;
using bx::fuzz::Fault;

// Traps instead of throwing, so a failed check inside one of the try blocks below cannot be
// mistaken for a ContainerError.
[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "container fuzz check failed: %s [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  __builtin_trap();
}

void require(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

// substr clamps to the length of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A length of 0 stands for text that ends inside a sequence. The bytes 61 62 ff give "invalid
// utf-8 sequence of 1 bytes from index 2"; 61 e2 82 give "incomplete utf-8 byte sequence from
// index 1".
std::string utf8_message(const Fault& f) {
  if (f.length == 0)
    return "Invalid UTF-8 payload: incomplete utf-8 byte sequence from index " + std::to_string(f.index);
  return "Invalid UTF-8 payload: invalid utf-8 sequence of " + std::to_string(f.length) + " bytes from index " +
         std::to_string(f.index);
}

template <class F>
bool same_fault(const std::optional<F>& got, const std::optional<Fault>& want) {
  // Once both are known to be set or both empty, testing got alone is enough before the two are
  // dereferenced.
  if (got.has_value() != want.has_value()) return false;
  return !got || (got->index == want->index && got->length == want->length);
}

bool utf8_message_matches(std::string_view text, const Fault& f) { return text == utf8_message(f); }

constexpr std::array<uint8_t, kSaltSize> kSalt = {0x5a, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                  0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
// Salt and nonce are constants, so an input always seals to the same file. Their first bytes
// differ and the rest count upwards, so a swapped or shifted copy fails the comparisons in
// fuzz_round_trip.
constexpr std::array<uint8_t, kNonceSize> kNonce = {0xa5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// ---- mode 0 -----------------------------------------------------------------

struct Secrets {
  std::optional<std::string> password, owner_key;
  // Only an empty password counts as missing. One made of spaces is usable, unlike an owner key.
  bool password_usable() const { return password && !password->empty(); }
  bool owner_key_usable() const;
};

bool Secrets::owner_key_usable() const {
  if (!owner_key) return false;
  // Blank keys (by the White_Space property) count as absent.
  std::string_view s = *owner_key;
  for (size_t i = 0; i < s.size();) {
    const auto q = bx::fuzz::read_at(s, i);
    // A width of 0 counts as not blank. Returning here also keeps the loop from standing still, as
    // i would not move.
    if (q.width == 0 || !bx::fuzz::white_space(q.code)) return true;
    i += q.width;
  }
  return false;
}

Secrets pick_secrets(uint8_t selector) {
  // Only the last choice has usable secrets. The first leaves both unset, the second sets both to
  // empty strings, and the third has no password and an owner key made of white space alone.
  switch (selector & 3) {
    case 0:
      return {};
    case 1:
      return {std::string(), std::string()};
    case 2:
      return {std::nullopt, std::string("\t\u3000 \u2029\u00a0")};
    default:
      return {std::string("correct horse"), std::string(" \u2003owner-key-7\n")};
  }
}

void fuzz_file(uint8_t ctrl, std::span<const uint8_t> input) {
  // The low two bits chose the mode, so the secrets come from the next two: a first byte of 0x0c
  // gives selector 3, the usable pair.
  const Secrets secrets = pick_secrets(ctrl >> 2);

  // What the header says, read here byte by byte.
  std::optional<std::string> header_error;
  ContainerInfo expected;
  // The size is tested first, so that neither memcmp nor the read of byte 6 goes past the input.
  if (input.size() < kHeaderSize || std::memcmp(input.data(), "ZORV\x01\x00", 6) != 0) {
    header_error = std::string(msg::not_a_container);
  } else {
    const uint8_t flags = input[6];
    // The highest level bit wins: flags 0x07 read as l3 and 0x09 as an l1 archive. 0x08 alone has
    // no level and is an error.
    if (flags & 4)
      expected.security_level = SecurityLevel::l3;
    else if (flags & 2)
      expected.security_level = SecurityLevel::l2;
    else if (flags & 1)
      expected.security_level = SecurityLevel::l1;
    else
      header_error = std::string(msg::bad_flags);
    expected.is_archive = (flags & 8) != 0;
  }

  try {
    const ContainerInfo info = parse_container_header(input);
    // Reaching this line means the header was accepted, so the reading above must have found no
    // error; the catch below checks the reverse, down to the exact text.
    require(!header_error, "header accepted", header_error.value_or(""));
    require(info == expected, "header misread");
    // The inspect answer must be JSON carrying the same two fields.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const std::string json = to_json(info);
    require(parser.parse(json).get(root) == simdjson::SUCCESS, "inspect answer is not JSON", json);
    std::string_view level;
    bool archive = false;
    require(root["securityLevel"].get(level) == simdjson::SUCCESS && level == level_name(info.security_level),
            "inspect level", json);
    require(root["isArchive"].get(archive) == simdjson::SUCCESS && archive == info.is_archive, "inspect archive", json);
  } catch (const ContainerError& e) {
    require(header_error && e.what() == *header_error, "header error", e.what());
  }

  std::string expected_error;
  // The order sets which error wins: a bad header first, then a missing secret, then failed
  // decryption. A password matters only to l2 and an owner key only to l3, so an l1 file never
  // gets a missing-secret error.
  if (header_error)
    expected_error = *header_error;
  else if (expected.security_level == SecurityLevel::l2 && !secrets.password_usable())
    expected_error = msg::password_required;
  else if (expected.security_level == SecurityLevel::l3 && !secrets.owner_key_usable())
    expected_error = msg::owner_key_required;
  else
    expected_error = msg::decryption_failed;

  // A copy, because open_container works inside the buffer it is given and the fuzzer's input must
  // not change. The copy is also what gets searched for leftover plaintext below.
  std::vector<uint8_t> file(input.begin(), input.end());
  // Declared outside the try block so the count can still be read after a failure.
  size_t pieces = 0;
  try {
    const OpenInput in{secrets.password, secrets.owner_key};
    std::string document;
    const ContainerInfo info = open_container(file, in, [&](std::string_view piece) {
      ++pieces;
      document.append(piece);
    });
    // Seeds are real files; the fuzzer cannot forge a tag for anything else.
    require(expected_error == msg::decryption_failed, "opened a file it should refuse", expected_error);
    require(info == expected, "open misread the header");
    require(!bx::fuzz::first_fault(document), "opened a document that is not UTF-8");
    return;
  } catch (const ContainerError& e) {
    require(e.what() == expected_error, "open error", e.what());
  }
  require(pieces == 0, "document pieces reached the caller before authentication");
  // The size test keeps file.size() - kTagSize from wrapping round. The loop covers just the bytes
  // between header and tag, and only when decryption was attempted; an earlier refusal need not
  // have touched them.
  if (expected_error == msg::decryption_failed && file.size() >= kMinSealedSize) {
    // Unauthenticated plaintext must not be left in the caller's buffer.
    for (size_t i = kHeaderSize; i < file.size() - kTagSize; ++i)
      require(file[i] == 0, "decrypted bytes left after a failed tag check");
  }
}

// ---- mode 1 -----------------------------------------------------------------

constexpr uint64_t kLimits[] = {0, 1, 5, 100, 4096, 65536, 300000, 1u << 20};

struct Reference {
  // The document is filled in only for ok; the other two states leave it empty.
  enum { ok, failed, too_large } status;
  std::string document;
};

// zstd's checks depend on how it is driven: its one-shot path holds a frame
// to its declared size, its buffered stream path does not always, and only
// the stream path limits block sizes to the window. The container must agree
// with one of these two readings.
Reference one_shot_decode(std::span<const uint8_t> frames, uint64_t limit) {
  static std::vector<char> buf;
  // One byte more than the limit lets an overrun by one be seen. With limit 5, five bytes pass,
  // six fit the buffer and are caught by the n > limit test, and seven make zstd report a
  // destination that is too small.
  buf.resize(limit + 1);
  const size_t n = ZSTD_decompress(buf.data(), buf.size(), frames.data(), frames.size());
  if (ZSTD_isError(n))
    return {ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall ? Reference::too_large : Reference::failed, {}};
  if (n > limit) return {Reference::too_large, {}};
  return {Reference::ok, std::string(buf.data(), n)};
}

// The stream decoder with all input at once and room for 4 KiB per call.
Reference buffered_decode(std::span<const uint8_t> frames, uint64_t limit) {
  // No input means no frames and an empty document. In the loop below it would make no progress
  // and count as failed.
  if (frames.empty()) return {Reference::ok, {}};
  static std::vector<char> buf;
  buf.resize(limit + 1);
  struct Free {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> dctx(ZSTD_createDCtx());
  ZSTD_inBuffer in{frames.data(), frames.size(), 0};
  ZSTD_outBuffer out{buf.data(), 0, 0};
  for (;;) {
    // The window moves up by at most 4096 bytes a call. It always has room: the buffer holds limit
    // + 1 bytes, and filling it has already returned too_large.
    out.size = std::min(buf.size(), out.pos + 4096);
    const size_t in_before = in.pos, out_before = out.pos;
    const size_t r = ZSTD_decompressStream(dctx.get(), &out, &in);
    if (ZSTD_isError(r)) return {Reference::failed, {}};
    if (out.pos > limit) return {Reference::too_large, {}};
    // A result of 0 means a frame is complete and flushed. If input is left over, the loop goes on
    // with the next frame, so several frames in a row make one document.
    if (in.pos == in.size && r == 0) return {Reference::ok, std::string(buf.data(), out.pos)};
    // Input used up inside a frame, and nothing more comes out.
    if (in.pos == in_before && out.pos == out_before && out.pos < out.size) return {Reference::failed, {}};
  }
}

// Builds the file by hand, in the order prefix, flags, salt, nonce, body, tag. This way the body
// can be any bytes, not just the valid zstd the writer would produce.
std::vector<uint8_t> seal_l1(std::span<const uint8_t> body, bool archive) {
  std::vector<uint8_t> file;
  file.reserve(kMinSealedSize + body.size());
  file.insert(file.end(), kContainerPrefix.begin(), kContainerPrefix.end());
  file.push_back(static_cast<uint8_t>(0x01 | (archive ? kArchiveFlag : 0)));
  file.insert(file.end(), kSalt.begin(), kSalt.end());
  file.insert(file.end(), kNonce.begin(), kNonce.end());
  file.insert(file.end(), body.begin(), body.end());
  // Room for the tag is added before any pointer into the vector is taken, since growing it may
  // move the data.
  file.resize(file.size() + kTagSize);
  // Derived once and kept. That holds only while the salt is constant and level l1 uses no
  // secrets; a salt that varied would need a new key for each file.
  static const SecretKey key = derive_container_key("l1", kSalt, std::nullopt, std::nullopt);
  // The body is encrypted where it lies, and the tag goes directly behind it.
  auto err = aes256gcm_seal(key.bytes(), kNonce, {file.data() + kHeaderSize, body.size()},
                            std::span<uint8_t, kTagSize>(file.data() + kHeaderSize + body.size(), kTagSize));
  require(!err, "sealing failed", err.value_or(""));
  return file;
}

void fuzz_frames(uint8_t ctrl, std::span<const uint8_t> frames) {
  const bool archive = ctrl & 4;
  // Three bits pick one of the eight limits. A first byte of 0x55 means mode 1, an archive,
  // kLimits[2] (5 bytes) and a size hint.
  const uint64_t limit = kLimits[(ctrl >> 3) & 7];
  const bool want_hint = ctrl & 0x40;

  std::vector<uint8_t> file = seal_l1(frames, archive);
  std::string document;
  std::optional<uint64_t> hint;
  int hints = 0;
  std::optional<std::string> error;
  ContainerInfo info;
  try {
    // Stays empty when no hint is wanted; the check on hint.has_value() below then expects none.
    std::function<void(uint64_t)> on_hint;
    if (want_hint)
      on_hint = [&](uint64_t size) {
        require(document.empty(), "size hint after the first piece");
        ++hints;
        hint = size;
      };
    const OpenInput in{std::nullopt, std::nullopt, limit, on_hint};
    info = open_container(file, in, [&](std::string_view piece) {
      require(!piece.empty(), "empty piece");
      document.append(piece);
      // Checked after each piece, so the limit has to hold while the document is being delivered
      // and not just at the end.
      require(document.size() <= limit, "pieces passed the limit");
    });
  } catch (const ContainerError& e) {
    error = e.what();
  }

  const Reference refs[] = {one_shot_decode(frames, limit), buffered_decode(frames, limit)};
  if (!error) {
    // One reading is enough: status and text must both match the same one.
    require(std::any_of(std::begin(refs), std::end(refs),
                        [&](const Reference& r) { return r.status == Reference::ok && r.document == document; }),
            "opened a document neither zstd reading gives");
    require(!bx::fuzz::first_fault(document), "invalid UTF-8 accepted");
    require(info.security_level == SecurityLevel::l1 && info.is_archive == archive, "header misread");
    require(hints <= 1, "size hint given twice");
    // The hint is the first frame's declared size, when it is within the limit.
    const unsigned long long declared = ZSTD_getFrameContentSize(frames.data(), frames.size());
    // Empty or malformed input gives the error value, and a frame without a size gives the unknown
    // value. Neither may be passed on as a hint.
    const bool usable = declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR && declared <= limit;
    if (hint) require(usable && *hint == declared, "size hint differs from the frame's");
    // Goes both ways: a usable size must be reported when asked for, and no hint may come
    // otherwise.
    require(hint.has_value() == (want_hint && usable), "size hint missing");
    return;
  }
  const std::string_view text = *error;
  if (starts_with(text, "zstd decompression failed: ")) {
    // It is enough that one reading refuses, as the container may side with the stricter of the
    // two. Running over the limit counts as a refusal.
    require(std::any_of(std::begin(refs), std::end(refs), [](const Reference& r) { return r.status != Reference::ok; }),
            "refused a document both zstd readings give", text);
    return;
  }
  // The one other error allowed here is about UTF-8, and its text must name the first fault of a
  // document that one of the readings really decoded.
  require(std::any_of(std::begin(refs), std::end(refs),
                      [&](const Reference& r) {
                        if (r.status != Reference::ok) return false;
                        const auto f = bx::fuzz::first_fault(r.document);
                        return f && utf8_message_matches(text, *f);
                      }),
          "UTF-8 error text", text);
}

// ---- mode 2 -----------------------------------------------------------------

// The document as an opened one reaches the page: its other characters
// escaped, whole or in two pieces alike, and its long strings beside it; put
// back, the same JSON value.
void check_answer_forms(uint8_t ctrl, std::string_view document) {
  std::string ascii;
  bx::json::AsciiWriter whole(ascii);
  whole.append(document);
  whole.finish();
  require(std::all_of(ascii.begin(), ascii.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
          "escaped document is not ASCII", ascii);
  std::string cut;
  bx::json::AsciiWriter pieces(cut);
  // The cut lies at 0 to 31, wrapped to the document's size; the empty case avoids a division by
  // zero. It can fall inside a character: at 1 in a two-byte one, so the writer must carry the
  // first byte over to the next append.
  const size_t at = document.empty() ? 0 : (ctrl >> 3) % document.size();
  pieces.append(document.substr(0, at));
  pieces.append(document.substr(at));
  pieces.finish();
  require(cut == ascii, "a cut changed the escaped document", cut);

  simdjson::dom::parser parser;
  simdjson::dom::element original;
  // The document need not be JSON. Escaping and cutting are already checked by now; the rest
  // compares values, so it needs a parse.
  if (parser.parse(document).get(original) != simdjson::SUCCESS) return;
  // Kept as a string because the next parse with the same parser invalidates original.
  const std::string expected = simdjson::minify(original);
  simdjson::dom::element escaped;
  require(parser.parse(ascii).get(escaped) == simdjson::SUCCESS, "escaped document is not JSON", ascii);
  require(simdjson::minify(escaped) == expected, "escaping changed the value", ascii);

  // A document holding this text itself could be taken for one of the marks searched for below.
  if (document.find("$text") != std::string_view::npos) return;
  std::vector<std::string> texts;
  // The second argument runs from 1 to 32 with the upper bits of ctrl.
  const std::string rest = bx::json::split_long_strings(ascii, 1 + (ctrl >> 3), texts);
  std::string back;
  size_t from = 0;
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string mark = "{\"$text\":" + std::to_string(n) + "}";
    // Each search starts behind the last mark, so the marks must appear in the order of their
    // numbers.
    const size_t found = rest.find(mark, from);
    require(found != std::string::npos, "a text's place is missing", rest);
    // texts holds the contents still escaped and without quotes, so only the quotes are added;
    // escaping again would change the value.
    back.append(rest, from, found - from).append("\"").append(texts[n]).append("\"");
    from = found + mark.size();
  }
  back.append(rest, from);
  simdjson::dom::element split;
  require(parser.parse(rest).get(split) == simdjson::SUCCESS, "the rest is not JSON", rest);
  simdjson::dom::element joined;
  require(parser.parse(back).get(joined) == simdjson::SUCCESS, "put back, not JSON", back);
  require(simdjson::minify(joined) == expected, "splitting changed the value", back);
}

void fuzz_round_trip(uint8_t ctrl, std::string_view document) {
  const bool archive = ctrl & 4;
  const std::optional<std::string> none;
  // Sealing stands outside the try block: it must succeed for any bytes, and invalid UTF-8 is to
  // be reported only on opening.
  const std::string sealed = seal_container_with({document, "l1", archive, none, none}, kSalt, kNonce);
  require(sealed.size() >= kMinSealedSize, "sealed file too short");
  require(std::string_view(sealed).substr(0, 6) == kContainerPrefix, "magic");
  // 0x09 is the l1 bit 0x01 together with the archive bit 0x08.
  require(static_cast<uint8_t>(sealed[6]) == (archive ? 0x09 : 0x01), "flags");
  require(std::memcmp(sealed.data() + kSaltOffset, kSalt.data(), kSaltSize) == 0, "salt");
  require(std::memcmp(sealed.data() + kNonceOffset, kNonce.data(), kNonceSize) == 0, "nonce");

  std::vector<uint8_t> file(sealed.begin(), sealed.end());
  const auto fault = bx::fuzz::first_fault(document);
  try {
    const OpenedContainer opened = open_container(file, {none, none});
    require(!fault, "invalid UTF-8 opened");
    require(opened.document == document, "round trip changed the document");
    require(opened.info.security_level == SecurityLevel::l1 && opened.info.is_archive == archive, "round trip info");
  } catch (const ContainerError& e) {
    require(fault && utf8_message_matches(e.what(), *fault), "round trip error", e.what());
    return;
  }

  // The load answer escapes the document into a JSON string; it must read back as the same text.
  std::string json = "\"";
  // append_escaped writes only the contents, so the quotes are put on by hand around it.
  bx::json::append_escaped(json, document);
  json += '"';
  simdjson::dom::parser parser;
  std::string_view back;
  require(parser.parse(json).get(back) == simdjson::SUCCESS, "escaped document is not a JSON string", json);
  require(back == document, "escaping changed the document");

  // Reached only for documents that opened, so the text handed on is valid UTF-8.
  check_answer_forms(ctrl, document);
}

// ---- mode 3 -----------------------------------------------------------------

void check_trim(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  // The result must point into the text even when it is empty, because the prefix length below is
  // a difference of the two pointers.
  require(t.data() >= text.data() && t.data() + t.size() <= text.data() + text.size(), "trim outside the text");
  require(trim_unicode_white_space(t) == t, "trim is not idempotent", t);
  auto all_white = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      const auto q = bx::fuzz::read_at(s, i);
      if (q.width == 0 || !bx::fuzz::white_space(q.code)) return false;
      i += q.width;
    }
    return true;
  };
  const size_t begin = static_cast<size_t>(t.data() - text.data());
  require(all_white(text.substr(0, begin)), "trim removed a non-blank prefix");
  // If everything was trimmed, prefix and suffix together cover the whole text, so all of it must
  // have been white space.
  require(all_white(text.substr(begin + t.size())), "trim removed a non-blank suffix");
  if (!t.empty()) {
    const auto first = bx::fuzz::read_at(t, 0);
    require(first.width == 0 || !bx::fuzz::white_space(first.code), "blank left at the start");
    // The length of the last character is not known, so each length from 1 to 4 is tried, and only
    // a character that fills those bytes exactly counts. A final U+3000 is found at length 3.
    for (size_t len = 1; len <= 4 && len <= t.size(); ++len) {
      const auto last = bx::fuzz::read_at(t, t.size() - len);
      require(last.width != len || !bx::fuzz::white_space(last.code), "blank left at the end");
    }
  }
}

void fuzz_utf8(std::span<const uint8_t> input) {
  // Next byte: number of cuts (0..7), then one byte per piece length.
  if (input.empty()) return;
  // Limited to the bytes there are. The bytes 02 01 03 followed by "abcdef" mean two cuts, of
  // lengths 1 and 3, so the checker is fed "a", "bcd" and "ef".
  const size_t cuts = std::min<size_t>(input[0] & 7, input.size() - 1);
  const std::span<const uint8_t> lengths = input.subspan(1, cuts);
  const std::string_view text(reinterpret_cast<const char*>(input.data() + 1 + cuts), input.size() - 1 - cuts);

  const auto expected = bx::fuzz::first_fault(text);
  const auto whole = first_utf8_fault(text);
  require(whole.has_value() == expected.has_value() &&
              (!whole || (whole->index == expected->index && whole->length == expected->length)),
          "first_utf8_fault differs from the reference");
  require(simdjson::validate_utf8(text.data(), text.size()) == !expected, "simdjson disagrees on validity");

  Utf8Checker checker;
  size_t pos = 0;
  for (uint8_t len : lengths) {
    // Clamped to what is left, so a length of 0 or text already used up feeds an empty piece,
    // which must not disturb the checker.
    const size_t n = std::min<size_t>(len, text.size() - pos);
    checker.feed(text.substr(pos, n));
    pos += n;
  }
  checker.feed(text.substr(pos));
  // A sequence cut off by the end of the text can only be judged here, once no more pieces will
  // come.
  const auto streamed = checker.finish();
  require(same_fault(streamed, expected), "streamed UTF-8 check differs from the whole-text one");

  // The text goes on as it is, so trimming is also tried on bytes that are not valid UTF-8.
  check_trim(text);
}

}  // namespace

// The low two bits of the first byte pick the mode, and three of the modes take further settings
// from its upper bits. fuzz_utf8 gets no control byte because it reads its number of cuts from its
// own input. An empty input has no first byte and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t ctrl = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (ctrl & 3) {
    case 0:
      fuzz_file(ctrl, rest);
      break;
    case 1:
      fuzz_frames(ctrl, rest);
      break;
    case 2:
      fuzz_round_trip(ctrl, {reinterpret_cast<const char*>(rest.data()), rest.size()});
      break;
    case 3:
      fuzz_utf8(rest);
      break;
  }
  return 0;
}

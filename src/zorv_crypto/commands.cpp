#include "zorv_crypto/commands.h"

#include <fmt/format.h>
#include <simdjson.h>

#include "common/json.h"
#include "common/picture_store.h"
#include "zorv_crypto/prefault.h"

namespace bx::zorv {

std::string to_json(const ContainerInfo& info) {
  return fmt::format(R"({{"securityLevel":"{}","isArchive":{}}})", level_name(info.security_level),
                     info.is_archive ? "true" : "false");
}

namespace {

// Strings from this size on (pictures' data URLs) go beside an opened document.
constexpr size_t kLongText = 16 * 1024;
// What is left of it is checked before it goes into the answer; a larger rest
// (a document without pictures, hundreds of MB of small values) goes as text.
constexpr size_t kMaxRest = size_t{64} << 20;

bool is_json_value(std::string_view text) {
  simdjson::dom::parser parser;
  return parser.parse(simdjson::padded_string(text)).error() == simdjson::SUCCESS;
}

}  // namespace

std::string run_zorv_load(const std::string& path, const std::optional<std::string>& password,
                          const std::optional<std::string>& owner_key, std::vector<std::string>* texts) {
  Bytes file = read_zorv_file(path);
  if (texts) {
    // The document goes beside the answer as text, not parsed here; its few
    // non-ASCII characters escaped, so that the page holds it, and the
    // pictures parsed out of it, as one-byte strings.
    std::string document;
    json::AsciiWriter ascii(document);
    Prefault prefault;
    const OpenInput in{password, owner_key, kMaxDocumentSize, [&](uint64_t declared) {
                         const uint64_t size = trusted_document_size(declared, file.size());
                         document.reserve(size);
                         prefault.start(document.data(), size);
                       }};
    const ContainerInfo info = open_container(file.span(), in, [&](std::string_view piece) {
      // Escaping can grow a piece sixfold; the buffer must not move while it is being populated.
      if (document.size() + piece.size() * 6 > document.capacity()) prefault.wait();
      ascii.append(piece);
    });
    ascii.finish();
    prefault.wait();
    file.release();
    // The document itself, its pictures beside it: the page decodes each
    // picture into a string of its own and parses only the rest, instead of
    // holding the whole text, and its bytes, while it parses them all.
    // Its pictures stay here, the page given their addresses; any other long
    // strings go beside the answer.
    const size_t first = texts->size();
    std::string rest = json::split_long_strings(pictures::hold_in_json(document), kLongText, *texts);
    if (rest.size() <= kMaxRest && is_json_value(rest)) {
      document = std::string();
      std::string out = R"({"jsonPayload":)";
      out.append(rest).append(",").append(std::string_view(to_json(info)).substr(1));
      return out;
    }
    // Not JSON: it goes as text, for the page to refuse as it refuses any such document.
    texts->resize(first);
    std::string out = fmt::format(R"({{"jsonPayload":{{"$text":{}}},)", texts->size());
    out.append(std::string_view(to_json(info)).substr(1));
    texts->push_back(std::move(document));
    return out;
  }
  static constexpr std::string_view kHead = R"({"jsonPayload":")";
  std::string out;
  out.append(kHead);
  Prefault prefault;
  const OpenInput in{password, owner_key, kMaxDocumentSize, [&](uint64_t declared) {
                       const uint64_t size = trusted_document_size(declared, file.size());
                       // Escaping grows a document (its quotes above all); the spare room
                       // is only address space until it is used.
                       out.reserve(kHead.size() + size + size / 4 + 64);
                       prefault.start(out.data() + out.size(), size);
                     }};
  const ContainerInfo info = open_container(file.span(), in, [&](std::string_view piece) {
    // A piece can grow sixfold; the buffer must not move while it is being populated.
    if (out.size() + piece.size() * 6 > out.capacity()) prefault.wait();
    json::append_escaped(out, piece);
  });
  prefault.wait();
  file.release();
  // The header's record follows the document inside the same object.
  out.append("\",");
  out.append(std::string_view(to_json(info)).substr(1));
  return out;
}

std::string load_zorv_file(const CommandCall& call) {
  const std::string path = call.args.name("path");
  const auto password = call.args.opt_str("password");
  const auto owner_key = call.args.opt_str("ownerKey");
  return answer_errors<ContainerError>([&] { return run_zorv_load(path, password, owner_key, call.answer_texts); });
}

std::string inspect_zorv_header(const CommandCall& call) {
  const std::string path = call.args.name("path");
  return answer_errors<ContainerError>([&] { return to_json(run_zorv_inspect(path)); });
}

std::string save_zorv_file(const CommandCall& call) {
  const std::string path = call.args.name("path");
  // Borrowed from the argument object: the document can be hundreds of MB.
  // A page that holds the document's UTF-8 bytes may pass them as they are.
  const ByteInput document = call.args.bytes("jsonPayload");
  const std::string_view payload =
      document.raw ? std::string_view(reinterpret_cast<const char*>(document.bytes.data()), document.bytes.size())
                   : document.text;
  if (document.raw && !simdjson::validate_utf8(payload.data(), payload.size()))
    call.args.fail("jsonPayload", "the document's bytes are not UTF-8 text");
  const std::string level = call.args.name("securityLevel");
  const bool is_archive = call.args.boolean("isArchive");
  const auto password = call.args.opt_str("password");
  const auto owner_key = call.args.opt_str("ownerKey");
  return answer_errors<ContainerError>([&] {
    // The pictures the page knows by their addresses go back into the file.
    std::optional<std::string> expanded;
    try {
      expanded = pictures::expand(payload);
    } catch (const pictures::MissingPicture& e) {
      throw ContainerError(e.what());
    }
    run_zorv_save(
        {path, expanded ? std::string_view(*expanded) : payload, level, is_archive, password, owner_key, call.arrival});
    return std::string(json::null_text);
  });
}

}  // namespace bx::zorv

#include "zorv_crypto/commands.h"

#include <cstring>
#include <fmt/format.h>

#include "common/json.h"
#include "zorv_crypto/file_io.h"
#include "zorv_crypto/prefault.h"


namespace bx::zorv {

namespace {

[[noreturn]] void answer(const ContainerError& e) { throw CommandError(e.what()); }

}  // namespace

std::string run_zorv_load(const std::string& path, const std::optional<std::string>& password,
                          const std::optional<std::string>& owner_key) {
  Bytes file;
  try {
    file = read_whole_file(path);
  } catch (const FileError& e) {
    throw ContainerError(fmt::format("Failed reading .zorv file: {}", e.what()));
  }
  static constexpr std::string_view kHead = R"({"jsonPayload":")";
  std::string out;
  out.append(kHead);
  Prefault prefault;
  const OpenInput in{password, owner_key, kMaxDocumentSize, [&](uint64_t size) {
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
  out.append(fmt::format(R"(","securityLevel":"{}","isArchive":{}}})", level_name(info.security_level),
                         info.is_archive ? "true" : "false"));
  return out;
}

std::string run_zorv_inspect(const std::string& path) {
  Bytes file;
  try {
    file = read_whole_file(path);
  } catch (const FileError& e) {
    throw ContainerError(fmt::format("Failed reading .zorv file: {}", e.what()));
  }
  return to_json(parse_container_header(file.span()));
}

bool run_zorv_save(const SaveRequest& request, const RandomFill& random) {
  // Sealing comes first: a bad level, secret or document touches nothing on disk.
  const std::string bytes = seal_container({request.json_payload, request.security_level, request.is_archive,
                                            request.password, request.owner_key},
                                           random);
  const std::string path(request.path);
  return land_in_arrival_order(path, request.arrival, [&] {
    try {
      create_parent_dirs(path);
    } catch (const FileError& e) {
      throw ContainerError(fmt::format("Failed creating parent dir: {}", e.what()));
    }
    try {
      replace_file(path, bytes);
    } catch (const FileError& e) {
      throw ContainerError(fmt::format("Failed writing .zorv file: {}", e.what()));
    }
  });
}

std::string load_zorv_file(const CommandCall& call) {
  const std::string path = call.args.name("path");
  const auto password = call.args.opt_str("password");
  const auto owner_key = call.args.opt_str("ownerKey");
  try {
    return run_zorv_load(path, password, owner_key);
  } catch (const ContainerError& e) {
    answer(e);
  }
}

std::string inspect_zorv_header(const CommandCall& call) {
  const std::string path = call.args.name("path");
  try {
    return run_zorv_inspect(path);
  } catch (const ContainerError& e) {
    answer(e);
  }
}

std::string save_zorv_file(const CommandCall& call) {
  const std::string path = call.args.name("path");
  // Borrowed from the argument object: the document can be hundreds of MB.
  const std::string_view payload = call.args.str_view("jsonPayload");
  const std::string level = call.args.name("securityLevel");
  const bool is_archive = call.args.boolean("isArchive");
  const auto password = call.args.opt_str("password");
  const auto owner_key = call.args.opt_str("ownerKey");
  try {
    run_zorv_save({path, payload, level, is_archive, password, owner_key, call.arrival});
  } catch (const ContainerError& e) {
    answer(e);
  }
  return std::string(json::null_text);
}

}  // namespace bx::zorv

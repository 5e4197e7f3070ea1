// Hostile argument objects against every command of the real table: NUL in
// the texts that name things, numbers and strings the JSON reader cannot hold,
// oversized keyring arguments, huge strings. The table below lists each
// command's arguments in the order it reads them, with a valid value for each.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "../support/call.h"
#include "../support/files.h"
#include "../support/platform.h"
#include "app/router.h"
#include "framework/bridge.h"

namespace bx {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

enum class Kind {
  name,  // text naming a path, file, folder, key id, level, extension or strategy: NUL refused
  text,  // text that may be anything (a secret, a document, image data)
  u8,
  u32,
  number,  // a finite f64
  boolean,
  names,    // list of names
  texts,    // list of free texts
  records,  // list of records
  handles,  // list of staged handles
};

struct Arg {
  std::string_view key;
  Kind kind;
  // A value the command accepts; "@dir", "@assets" and "@key" at the start of
  // a text stand for the places below.
  ordered_json valid;
  bool optional = false;
  bool keyring = false;  // carried to the Secret Service: size-limited
};

// Where valid arguments point.
struct Place {
  std::string dir;     // a scratch folder; "cut…" must never appear in it
  std::string assets;  // an empty folder for the asset commands
  std::string key_id;  // a keyring id of this run
};

struct Row {
  std::string_view command;
  std::vector<Arg> args;

  ordered_json valid(const Place& p) const {
    ordered_json out = ordered_json::object();
    for (const Arg& a : args) {
      ordered_json v = a.valid;
      if (v.is_string()) {
        std::string s = v.get<std::string>();
        for (const auto& [mark, place] : {std::pair{"@dir", &p.dir}, {"@assets", &p.assets}, {"@key", &p.key_id}})
          if (s.starts_with(mark)) s = *place + s.substr(std::string_view(mark).size());
        v = s;
      }
      out[std::string(a.key)] = v;
    }
    return out;
  }
};

const ordered_json kPage = {{"jpgBase64", "/9j/"}, {"widthPx", 10},    {"heightPx", 10},
                            {"widthMm", 10.0},     {"heightMm", 10.0}, {"bleedMm", 0}};

const std::vector<Row>& rows() {
  using enum Kind;
  static const std::vector<Row> table = {
      {"get_app_info", {}},
      {"keyring_get_secret", {{"keyId", name, "@key", false, true}}},
      {"keyring_store_secret", {{"keyId", name, "@key", false, true}, {"secret", text, "pw", false, true}}},
      {"keyring_delete_secret", {{"keyId", name, "@key", false, true}}},
      {"load_zorv_file",
       {{"path", name, "@dir/doc.zorv"}, {"password", text, "pw", true}, {"ownerKey", text, "owner", true}}},
      {"inspect_zorv_header", {{"path", name, "@dir/doc.zorv"}}},
      {"save_zorv_file",
       {{"path", name, "@dir/doc.zorv"},
        {"jsonPayload", text, "{}"},
        {"securityLevel", name, "l1"},
        {"isArchive", boolean, false},
        {"password", text, "pw", true},
        {"ownerKey", text, "owner", true}}},
      {"pick_open_zorv_path", {{"defaultDir", name, "@dir", true}}},
      {"pick_save_zorv_path", {{"defaultName", name, "doc.zorv", true}, {"defaultDir", name, "@dir", true}}},
      {"scan_asset_folder", {{"rootDir", name, "@assets"}}},
      {"read_asset_full", {{"absPath", name, "@assets/none.png"}}},
      {"start_asset_watcher", {{"rootDir", name, "@assets"}}},
      {"stop_asset_watcher", {}},
      {"resolve_asset_folder_path", {{"rawPath", name, "@assets"}}},
      {"pick_asset_folder", {}},
      {"check_export_conflicts", {{"dir", name, "@dir"}, {"filenames", names, {"a.png", "doc.zorv"}}}},
      {"export_pdf_from_images",
       {{"outputDir", name, "@dir/out"},
        {"filename", name, "book.pdf"},
        {"pages", records, ordered_json::array({kPage})},
        {"mode", text, "digital"},
        {"readingDirection", text, "ltr"},
        {"spreadLayout", boolean, false},
        {"conflictStrategy", name, "overwrite"}}},
      {"export_webtoon_slices",
       {{"dir", name, "@dir/out"},
        {"baseName", name, "strip"},
        {"ext", name, "png"},
        {"jpgQuality", u8, 90},
        {"sliceHeight", u32, 100},
        {"pageImagesBase64", texts, {"AAEC"}},
        {"conflictStrategy", name, "overwrite"}}},
      {"write_exported_image",
       {{"dir", name, "@dir/out"},
        {"filename", name, "page.png"},
        {"dataBase64", text, "AAEC"},
        {"conflictStrategy", name, "overwrite"}}},
      {"pick_export_folder", {{"initialDir", name, "@dir", true}}},
      // Pixels that do not fill the page: every argument read, nothing staged.
      {"encode_export_page",
       {{"rgba", text, "AAEC"},
        {"width", u32, 1},
        {"height", u32, 1},
        {"format", name, "jpeg"},
        {"quality", number, 0.92, true}}},
      {"release_staged_bytes", {{"handles", handles, ordered_json::array({987654321})}}},
      {"open_live_preview_window",
       {{"x", number, 40, true},
        {"y", number, 30.5, true},
        {"width", number, 960, true},
        {"height", number, 760, true}}},
      {"close_live_preview_window", {}},
      {"write_recovery_snapshot", {{"text", text, R"({"pages":[]})"}}},
      {"read_recovery_snapshot", {}},
      {"write_recovery_marker", {{"text", text, R"({"protected":true})"}}},
      {"read_recovery_marker", {}},
      {"clear_recovery_snapshot", {}},
  };
  return table;
}

constexpr std::string_view kTwoTo64 = "18446744073709551616";
constexpr std::string_view kLone = R"("\ud800")";
constexpr std::string_view kNulReason = "text must not contain NUL characters";

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// The argument object as text, with one member's value given as raw JSON (which
// may be one no JSON library here would write) and extra raw members after it.
std::string payload(const ordered_json& args, std::string_view key = {}, std::string_view raw = {},
                    std::string_view extra = {}) {
  std::string out = "{";
  for (const auto& [k, v] : args.items()) {
    if (out.size() > 1) out += ',';
    out += ordered_json(k).dump() + ":" + (k == key ? std::string(raw) : v.dump());
  }
  if (!extra.empty()) out += std::string(out.size() > 1 ? "," : "") + std::string(extra);
  return out + "}";
}

// The arguments as text with `size` bytes of 'A' where the marker string
// stands, written straight into the parser's padded buffer.
Payload with_huge(const std::string& text, size_t size) {
  static constexpr std::string_view kMarker = "@HUGE@";
  const size_t at = text.find(kMarker);
  simdjson::padded_string out(text.size() - kMarker.size() + size);
  char* p = out.data();
  p = std::copy_n(text.data(), at, p);
  p = std::fill_n(p, size, 'A');
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(at + kMarker.size()), text.end(), p);
  return adopt_payload(std::move(out));
}

// The refusal of a keyring argument over the limit.
std::string too_long(std::string_view command, std::string_view key) {
  return arg_error(command, key, fmt::format("{} is longer than 65536 bytes", key == "keyId" ? "key id" : "secret"));
}

std::string expected_of(Kind kind) {
  switch (kind) {
    case Kind::name:
    case Kind::text:
      return "a string";
    case Kind::u8:
      return "u8";
    case Kind::u32:
      return "u32";
    case Kind::number:
      return "f64";
    case Kind::boolean:
      return "a boolean";
    default:
      return "a sequence";
  }
}

bool is_list(Kind kind) {
  return kind == Kind::names || kind == Kind::texts || kind == Kind::records || kind == Kind::handles;
}

class HostileArgs : public test::PlatformTest {
 protected:
  void SetUp() override {
    test::PlatformTest::SetUp();  // file panels answer "cancelled"
    fs::create_directories(place_.assets);
    // The recovery commands write into the user's data folder: a scratch one here.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_home_ = old;
    ::setenv("XDG_DATA_HOME", data_home_.str().c_str(), 1);
  }
  void TearDown() override {
    test::call(router_, "stop_asset_watcher", "{}");
    if (old_data_home_)
      ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    test::PlatformTest::TearDown();
  }

  test::Answer send(std::string_view command, const std::string& text) { return send(command, make_payload(text)); }
  test::Answer send(std::string_view command, Payload payload) {
    test::Dispatched d = test::call(router_, std::string(command), std::move(payload), std::chrono::seconds(120));
    EXPECT_TRUE(d.handled) << command;
    EXPECT_EQ(d.answer.answers, 1) << command;
    return d.answer;
  }
  // A refused call acts on nothing: no file or folder made, no panel shown,
  // the credential store not asked.
  void expect_nothing_done() {
    EXPECT_EQ(test::entry_names(dir_.path()), std::vector<std::string>{"assets"});
    EXPECT_TRUE(test::entry_names(place_.assets).empty());
    EXPECT_TRUE(platform->requests.empty());
    EXPECT_EQ(platform->secret_calls, 0);
  }

  // Nothing acted on the part of a name before its NUL.
  void expect_nothing_cut() {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      EXPECT_FALSE(e.path().filename().string().starts_with("cut")) << e.path();
  }

  test::TempDir dir_{"bx-hostile"};
  test::TempDir data_home_{"bx-hostile-data"};
  std::optional<std::string> old_data_home_;
  Place place_{dir_.str(), dir_.str() + "/assets",
               "zorv:/tmp/brindlex-hostile-" + std::to_string(std::random_device{}()) + ".zorv"};
  Router router_{command_table(), 4};
};

TEST_F(HostileArgs, TableCoversEveryCommandInReadingOrder) {
  std::set<std::string_view> listed, table;
  for (const Row& row : rows()) listed.insert(row.command);
  for (const CommandSpec& spec : command_table()) table.insert(spec.name);
  EXPECT_EQ(listed, table);

  // Leaving out each required argument in turn names that one: the rows hold
  // the arguments each command really reads, in its order.
  for (const Row& row : rows()) {
    for (const Arg& arg : row.args) {
      EXPECT_EQ(arg.valid.is_array(), is_list(arg.kind)) << row.command << " " << arg.key;
      if (arg.optional) continue;
      ordered_json args = row.valid(place_);
      args.erase(std::string(arg.key));
      const std::string missing = fmt::format("command {} missing required key {}", row.command, arg.key);
      EXPECT_EQ(send(row.command, args.dump()).text, arg_error(row.command, arg.key, missing));
    }
  }
  expect_nothing_done();
}

// Values of the wrong type, or out of an integer's range, as the page could
// send them, with the reason each is refused for.
struct Wrong {
  std::string raw;
  std::string reason;
};

std::vector<Wrong> wrong_values(const Arg& arg) {
  std::vector<Wrong> out;
  const std::string expected = expected_of(arg.kind);
  // null is "not given" for an optional argument.
  if (!arg.optional) out.push_back({"null", "invalid type: null, expected " + expected});
  switch (arg.kind) {
    case Kind::name:
    case Kind::text:
      out.push_back({"12", "invalid type: integer `12`, expected a string"});
      out.push_back({"false", "invalid type: boolean `false`, expected a string"});
      out.push_back({"[\"a\"]", "invalid type: sequence, expected a string"});
      out.push_back({"{}", "invalid type: map, expected a string"});
      break;
    case Kind::u8:
      out.push_back({"\"90\"", "invalid type: string \"90\", expected u8"});
      out.push_back({"1.5", "invalid type: floating point `1.5`, expected u8"});
      out.push_back({"256", "invalid value: integer `256`, expected u8"});
      out.push_back({"-1", "invalid value: integer `-1`, expected u8"});
      break;
    case Kind::u32:
      out.push_back({"\"x\"", "invalid type: string \"x\", expected u32"});
      out.push_back({"1.5", "invalid type: floating point `1.5`, expected u32"});
      out.push_back({"-64", "invalid value: integer `-64`, expected u32"});
      out.push_back({"4294967296", "invalid value: integer `4294967296`, expected u32"});
      break;
    case Kind::number:
      out.push_back({"\"12\"", "invalid type: string \"12\", expected f64"});
      out.push_back({"true", "invalid type: boolean `true`, expected f64"});
      out.push_back({"[1]", "invalid type: sequence, expected f64"});
      break;
    case Kind::boolean:
      out.push_back({"\"yes\"", "invalid type: string \"yes\", expected a boolean"});
      out.push_back({"1", "invalid type: integer `1`, expected a boolean"});
      break;
    case Kind::names:
    case Kind::texts:
      out.push_back({"\"a\"", "invalid type: string \"a\", expected a sequence"});
      out.push_back({"{}", "invalid type: map, expected a sequence"});
      out.push_back({"[\"a\",2]", "invalid type: integer `2`, expected a string"});
      break;
    case Kind::handles:
      out.push_back({"\"1\"", "invalid type: string \"1\", expected a sequence"});
      out.push_back({"[1,\"2\"]", "invalid type: string \"2\", expected a staged handle"});
      break;
    case Kind::records:
      out.push_back({"\"pages\"", "invalid type: string \"pages\", expected a sequence"});
      out.push_back({"[\"page\"]", "invalid type: string \"page\", expected struct PdfPageInput"});
      break;
  }
  return out;
}

// A value of the wrong type under each argument is refused under its key,
// and with every argument from one on wrong, that one is named: the commands
// read their arguments, optional ones too, in the table's order.
TEST_F(HostileArgs, WrongTypesAreRefusedUnderTheirKeyInReadingOrder) {
  for (const Row& row : rows()) {
    const ordered_json valid = row.valid(place_);
    for (const Arg& arg : row.args) {
      for (const Wrong& w : wrong_values(arg)) {
        SCOPED_TRACE(fmt::format("{} {} {}", row.command, arg.key, w.raw));
        EXPECT_EQ(send(row.command, payload(valid, arg.key, w.raw)).text, arg_error(row.command, arg.key, w.reason));
      }
    }
    for (size_t first = 0; first < row.args.size(); ++first) {
      SCOPED_TRACE(fmt::format("{} from {}", row.command, row.args[first].key));
      std::string text = "{";
      for (size_t k = 0; k < row.args.size(); ++k) {
        const Arg& a = row.args[k];
        const std::string value = k < first ? valid[std::string(a.key)].dump() : wrong_values(a).back().raw;
        text += (k ? "," : "") + ordered_json(a.key).dump() + ":" + value;
      }
      const Arg& named = row.args[first];
      EXPECT_EQ(send(row.command, text + "}").text,
                arg_error(row.command, named.key, wrong_values(named).back().reason));
    }
  }
  expect_nothing_done();
}

TEST_F(HostileArgs, NulInANameIsRefusedElsewhereKept) {
  for (const Row& row : rows()) {
    for (const Arg& arg : row.args) {
      SCOPED_TRACE(fmt::format("{} {}", row.command, arg.key));
      ordered_json args = row.valid(place_);
      ordered_json& v = args[std::string(arg.key)];
      const std::string cut = v.is_string() && v.get<std::string>().starts_with(place_.dir)
                                  ? place_.dir + std::string("/cut\0tail", 9)
                                  : std::string("cut\0tail", 8);
      if (v.is_string())
        v = cut;
      else if (arg.kind == Kind::names || arg.kind == Kind::texts)
        v.push_back(cut);
      else
        continue;
      const bool refused = arg.kind == Kind::name || arg.kind == Kind::names;
      const test::Answer a = send(row.command, args.dump());
      if (refused)
        EXPECT_EQ(a.text, arg_error(row.command, arg.key, kNulReason));
      else
        EXPECT_FALSE(a.text.starts_with(fmt::format("invalid args `{}`", arg.key))) << a.text;
      expect_nothing_cut();
    }
  }
}

TEST_F(HostileArgs, WhatTheReaderCannotHoldIsRefusedUnderItsOwnKey) {
  const std::string big(kTwoTo64);
  struct Unholdable {
    std::string raw;    // as the page wrote it
    std::string shown;  // as the reason shows it
    bool text;          // a string, else an integer
  } values[] = {
      {big, "integer `" + big + "`", false},
      {"-" + big, "integer `-" + big + "`", false},
      {std::string(kLone), "string with a lone surrogate `\\ud800`", true},
      {R"("ab\udc00")", "string with a lone surrogate `\\udc00`", true},      // a low half alone
      {R"("\ud83d\u0041")", "string with a lone surrogate `\\ud83d`", true},  // a high half, no low one
  };
  for (const Row& row : rows()) {
    for (const Arg& arg : row.args) {
      const ordered_json args = row.valid(place_);
      for (const Unholdable& v : values) {
        SCOPED_TRACE(fmt::format("{} {} {}", row.command, arg.key, v.raw));
        const bool fits = v.text ? arg.kind == Kind::name || arg.kind == Kind::text
                                 : arg.kind == Kind::u8 || arg.kind == Kind::u32 || arg.kind == Kind::number;
        const std::string reason = fits ? fmt::format("invalid value: {}, expected {}", v.shown,
                                                      v.text ? "a string of Unicode characters" : expected_of(arg.kind))
                                        : fmt::format("invalid type: {}, expected {}", v.shown, expected_of(arg.kind));
        EXPECT_EQ(send(row.command, payload(args, arg.key, v.raw)).text, arg_error(row.command, arg.key, reason));
        if (!is_list(arg.kind)) continue;
        // Inside the list: the list's key is named, with what was expected there.
        // A list of records or of numbers names the value inside as what it cannot hold.
        const bool records = arg.kind == Kind::records || arg.kind == Kind::handles;
        const std::string inner =
            records ? "[" + payload(kPage, v.text ? "jpgBase64" : "widthPx", v.raw) + "]" : "[\"a\"," + v.raw + "]";
        const std::string inner_reason =
            v.text    ? fmt::format("invalid value: {}, expected a string of Unicode characters", v.shown)
            : records ? fmt::format("invalid value: {}, expected an integer of at most 64 bits", v.shown)
                      : fmt::format("invalid type: {}, expected a string", v.shown);
        EXPECT_EQ(send(row.command, payload(args, arg.key, inner)).text, arg_error(row.command, arg.key, inner_reason));
      }
    }
  }
}

TEST_F(HostileArgs, WhatTheReaderCannotHoldIsIgnoredUnderUnknownKeys) {
  const std::string big(kTwoTo64);
  const std::string extras[] = {
      "\"extra\":" + big,
      "\"extra\":-" + big,
      "\"extra\":1e400",
      "\"extra\":" + std::string(kLone),
      std::string(kLone) + ":1",  // the key itself
      "\"extra\":[{\"deep\":[" + big + "," + std::string(kLone) + "]}]",
  };
  for (const Row& row : rows()) {
    const ordered_json args = row.valid(place_);
    const std::string baseline = send(row.command, payload(args)).text;
    for (const std::string& extra : extras) {
      SCOPED_TRACE(fmt::format("{} {}", row.command, extra));
      EXPECT_EQ(send(row.command, payload(args, {}, {}, extra)).text, baseline);
    }
  }
}

TEST_F(HostileArgs, HugeStringsAreAnswered) {
  const size_t huge = size_t{100} << 20;
  for (const Row& row : rows()) {
    const ordered_json args = row.valid(place_);
    for (const Arg& arg : row.args) {
      if (arg.kind == Kind::u8 || arg.kind == Kind::u32 || arg.kind == Kind::number || arg.kind == Kind::boolean ||
          arg.kind == Kind::handles)
        continue;
      SCOPED_TRACE(fmt::format("{} {}", row.command, arg.key));
      const std::string raw = arg.kind == Kind::records ? "[" + payload(kPage, "jpgBase64", "\"@HUGE@\"") + "]"
                              : is_list(arg.kind)       ? R"(["@HUGE@"])"
                                                        : R"("@HUGE@")";
      const std::string answer = send(row.command, with_huge(payload(args, arg.key, raw), huge)).text.substr(0, 200);
      if (arg.keyring)
        EXPECT_EQ(answer, too_long(row.command, arg.key));
      else
        EXPECT_FALSE(answer.starts_with(fmt::format("invalid args `{}`", arg.key))) << answer;
    }
    // Under a key no command knows, beside a value the reader cannot hold.
    SCOPED_TRACE(row.command);
    const std::string baseline = send(row.command, payload(args)).text;
    const std::string extra = R"("bulk":"@HUGE@","n":)" + std::string(kTwoTo64);
    EXPECT_EQ(send(row.command, with_huge(payload(args, {}, {}, extra), huge)).text, baseline);
  }
}

TEST_F(HostileArgs, KeyringArgumentsOverTheLimitAreRefusedBeforeTheStore) {
  const size_t limit = 64 * 1024;
  for (const Row& row : rows()) {
    for (const Arg& arg : row.args) {
      if (!arg.keyring) continue;
      for (size_t size : {limit + 1, size_t{64} << 20}) {
        SCOPED_TRACE(fmt::format("{} {} {}", row.command, arg.key, size));
        const std::string text = payload(row.valid(place_), arg.key, R"("@HUGE@")");
        EXPECT_EQ(send(row.command, with_huge(text, size)).text, too_long(row.command, arg.key));
      }
    }
  }
  EXPECT_EQ(platform->secret_calls, 0);
  // At the limit both go through, and the store still answers afterwards.
  const std::string id = place_.key_id + std::string(limit - place_.key_id.size(), 'i');
  const std::string secret(limit, 's');
  const std::string key = "\"keyId\":" + ordered_json(id).dump();
  ASSERT_EQ(send("keyring_store_secret", "{" + key + ",\"secret\":\"" + secret + "\"}").text, "null");
  EXPECT_EQ(send("keyring_get_secret", "{" + key + "}").text, "\"" + secret + "\"");
  EXPECT_EQ(send("keyring_delete_secret", "{" + key + "}").text, "null");
}

TEST_F(HostileArgs, KeyIdsDifferingAfterANulNeverShareAnItem) {
  const std::string key = "\"keyId\":" + ordered_json(place_.key_id).dump();
  ASSERT_EQ(send("keyring_store_secret", "{" + key + ",\"secret\":\"first\"}").text, "null");
  const std::string other = "\"keyId\":" + ordered_json(place_.key_id + std::string("\0other", 6)).dump();
  for (std::string_view command : {"keyring_get_secret", "keyring_store_secret", "keyring_delete_secret"})
    EXPECT_EQ(send(command, "{" + other + ",\"secret\":\"second\"}").text, arg_error(command, "keyId", kNulReason));
  EXPECT_EQ(send("keyring_get_secret", "{" + key + "}").text, "\"first\"");
  // A secret is any text: a NUL in it is kept.
  ASSERT_EQ(send("keyring_store_secret", "{" + key + ",\"secret\":\"a\\u0000b\"}").text, "null");
  EXPECT_EQ(send("keyring_get_secret", "{" + key + "}").text, "\"a\\u0000b\"");
  EXPECT_EQ(send("keyring_delete_secret", "{" + key + "}").text, "null");
}

TEST_F(HostileArgs, NameWithANulIsNotFoundWhole) {
  for (const CommandSpec& spec : command_table()) {
    const std::string name = std::string(spec.name) + std::string("\0x", 2);
    EXPECT_FALSE(test::call(router_, name, "{}").handled) << spec.name;
    EXPECT_EQ(fw::not_found_text(name), "Command " + std::string(spec.name) + "\\u0000x not found");
  }
}

}  // namespace
}  // namespace bx

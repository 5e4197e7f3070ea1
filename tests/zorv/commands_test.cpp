// The container commands called by name with JSON, on real files.
#include "zorv_crypto/commands.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "common/json.h"
#include "common/picture_store.h"
#include "support.h"
#include "zorv_crypto/container.h"

namespace bx {
namespace {

using nlohmann::ordered_json;
using test::invoke;
using test::TempDir;
namespace fs = std::filesystem;

// Repeatable text that compresses badly: the standard fixes mt19937's output for a seed, and 64
// equally likely letters carry 6 bits a byte, so n bytes cannot shrink much below three quarters
// of n. None of the letters needs escaping in JSON.
std::string noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The alphabet array also holds a closing NUL; taking the remainder by 64 keeps it from being
  // picked.
  std::string s(n, 'A');
  for (auto& c : s) c = alphabet[rng() % 64];
  return s;
}

// Secrets left out are sent as JSON null rather than omitted. The order of the arguments here is
// password, then owner key, which matters as both are plain values.
ordered_json save_args(const std::string& path, const std::string& doc, const std::string& level, bool archive,
                       ordered_json password = nullptr, ordered_json owner = nullptr) {
  return {{"path", path},         {"jsonPayload", doc},   {"securityLevel", level},
          {"isArchive", archive}, {"password", password}, {"ownerKey", owner}};
}

// The folder belongs to the fixture, so a test starts with an empty one and can list it to prove
// that nothing was left behind.
class ZorvCommands : public ::testing::Test {
 protected:
  test::ModuleRouter& router = test::zorv_router();
  TempDir dir;
};

TEST_F(ZorvCommands, RoundTripsPerLevel) {
  // In turn: an empty text, one that compresses very well, one that hardly compresses, and one
  // with quotes, backslashes, control characters and non-ASCII letters.
  const std::string docs[] = {
      "",
      R"({"projectName":"x","pages":[)" + std::string(40000, ' ') + "]}",
      R"({"data":")" + noise(1200000, 7) + R"("})",
      "{\"name\":\"漫画 \\\"コマ\\\" ✂️ \\\\ \t\n\u0001 Ünïcødé\"}",
  };
  struct Level {
    const char* level;
    ordered_json password, owner;
  } levels[] = {{"l1", nullptr, nullptr}, {"l2", "pässwörd", nullptr}, {"l3", nullptr, "  owner key\n"}};
  int n = 0;
  for (const auto& lv : levels) {
    for (const auto& doc : docs) {
      // n is raised here, after its old value has chosen the flag: the first file is p1 and not an
      // archive, the second p2 and an archive. With four documents per level, both flags occur at
      // each level.
      const bool archive = (n++ % 2) == 1;
      const std::string path = dir / fmt::format("p{}.zorv", n);
      auto saved = invoke(router, "save_zorv_file", save_args(path, doc, lv.level, archive, lv.password, lv.owner));
      ASSERT_TRUE(saved.ok) << saved.text;
      EXPECT_EQ(saved.text, "null");
      const std::string bytes = test::read_file(path);
      ASSERT_GE(bytes.size(), 51u);
      EXPECT_EQ(bytes.substr(0, 6), zorv::kContainerPrefix);

      // Reused for both answers below. Comparing raw text rather than parsed JSON also holds the
      // commands to the order of the keys and to no spaces.
      const std::string info = fmt::format(R"("securityLevel":"{}","isArchive":{})", lv.level, archive);
      auto inspected = invoke(router, "inspect_zorv_header", {{"path", path}});
      ASSERT_TRUE(inspected.ok) << inspected.text;
      EXPECT_EQ(inspected.text, "{" + info + "}");

      auto loaded =
          invoke(router, "load_zorv_file", {{"path", path}, {"password", lv.password}, {"ownerKey", lv.owner}});
      ASSERT_TRUE(loaded.ok) << loaded.text.substr(0, 300);
      // Escaped exactly as the house JSON writer escapes.
      EXPECT_EQ(loaded.text, R"({"jsonPayload":)" + json::quoted(doc) + "," + info + "}");
      // The raw comparison shows that both sides escape alike; parsing shows that the escaped text
      // still means the same document.
      EXPECT_EQ(loaded.json()["jsonPayload"], doc);
    }
  }
}

// Large enough for the buffers' helper threads; mostly quotes, so the answer
// outgrows the room reserved for it while it is being filled.
TEST_F(ZorvCommands, LargeDocumentThatGrowsWhenEscaped) {
  // A block is 1003 bytes, of which 400 quotes, a backslash, a newline and a tab take a
  // two-character escape each. It grows to 1406 bytes in the answer, about 40 percent more.
  const std::string block = noise(600, 5) + std::string(400, '"') + "\\\n\t";
  std::string doc;
  // The loop stops less than one block past 20 MiB, so the reserved 21 MiB are enough and the text
  // is not moved while it grows.
  doc.reserve(21 << 20);
  while (doc.size() < (20u << 20)) doc += block;
  const std::string path = dir / "big.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, doc, "l1", false)).ok);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
  // A failure prints only the start of the text, which may be many megabytes long.
  ASSERT_TRUE(loaded.ok) << loaded.text.substr(0, 200);
  EXPECT_EQ(loaded.text, R"({"jsonPayload":)" + json::quoted(doc) + R"(,"securityLevel":"l1","isArchive":false})");
}

TEST_F(ZorvCommands, LoadedContainerKeysInOrder) {
  const std::string path = dir / "a.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "{}", "l2", true, "pw")).ok);
  // The owner key is sent although l2 works by password, and must not change the answer.
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}, {"password", "pw"}, {"ownerKey", "unused"}});
  EXPECT_EQ(loaded.text, R"({"jsonPayload":"{}","securityLevel":"l2","isArchive":true})");
}

// Calls run_zorv_load with a list for long texts. The answer then carries {"$text":n} where text n
// of the list belongs, and held pictures appear as their addresses.
TEST_F(ZorvCommands, LoadedDocumentBesideTheAnswer) {
  const std::string picture = "data:image/png;base64," + std::string(20000, 'A');
  // The picture is held before the load so that the expected address is known; the test counts on
  // the same picture getting the same address again.
  const std::string address = *pictures::hold(picture);
  // Long like the memo but used as a key, and expected to stay in the answer: values are moved
  // out, names are not.
  const std::string long_name(20000, 'k');
  const std::string long_memo(20000, 'm');
  const struct {
    const char* what;
    std::string doc;
    std::string head;                 // the answer, up to the header's record
    std::vector<std::string> beside;  // the texts after the earlier one
  } cases[] = {
      {"a document: its pictures held by the app, other long texts beside it, its other characters escaped",
       "{\"name\":\"漫画 \\\"コマ\\\"\",\"src\":\"" + picture + "\",\"memo\":\"" + long_memo + "\",\"" + long_name +
           "\":1}",
       "{\"jsonPayload\":{\"name\":\"\\u6f2b\\u753b \\\"\\u30b3\\u30de\\\"\",\"src\":\"" + address +
           "\",\"memo\":{\"$text\":1},\"" + long_name + "\":1},",
       {long_memo}},
      {"a text that is not JSON goes whole, as text",
       "{\"src\":\"" + picture + "\",",
       R"({"jsonPayload":{"$text":1},)",
       {"{\"src\":\"" + picture + "\","}},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "beside.zorv";
    ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, c.doc, "l2", true, "pw")).ok) << c.what;
    // One text is already in the list, so the load must append and count from there: its own first
    // text is number 1, as the expected heads say.
    std::vector<std::string> texts = {"an earlier text"};
    const std::string answer = zorv::run_zorv_load(path, "pw", std::nullopt, &texts);
    EXPECT_EQ(answer, c.head + R"("securityLevel":"l2","isArchive":true})") << c.what;
    // Skips the earlier text and compares only what the load added.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), c.beside) << c.what;
  }
}

// The document names one held picture twice, once in an object and once in an array, and both
// places must hold the full picture in the file.
TEST_F(ZorvCommands, SavedFileHoldsThePicturesTheAddressesName) {
  const std::string picture = "data:image/jpeg;base64," + std::string(30000, 'B');
  const std::string address = *pictures::hold(picture);
  const std::string path = dir / "held.zorv";
  ASSERT_TRUE(
      invoke(router, "save_zorv_file",
             save_args(path, R"({"a":{"src":")" + address + R"("},"b":[")" + address + R"("]})", "l2", false, "pw"))
          .ok);
  // With no list for texts the document comes back whole, as one JSON string, so what the file
  // really holds can be compared.
  const std::string whole = zorv::run_zorv_load(path, "pw", std::nullopt, nullptr);
  EXPECT_EQ(whole, R"({"jsonPayload":"{\"a\":{\"src\":\")" + picture + R"(\"},\"b\":[\")" + picture +
                       R"(\"]}","securityLevel":"l2","isArchive":false})");

  // An address of this run that names nothing: the save fails and the file stays.
  const std::string token =
      address.substr(address.rfind('/') + 1, address.find('-', address.rfind('/')) - address.rfind('/') - 1);
  // The token is the part of a real address between its last slash and the dash after it. Joined
  // to a number that was not handed out, it makes an address of this run with no picture behind
  // it.
  const auto failed =
      invoke(router, "save_zorv_file",
             save_args(path, R"({"src":"brindlex://localhost/picture/)" + token + R"(-99999999"})", "l2", false, "pw"));
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.text.find("no longer held"), std::string::npos) << failed.text;
  // Compared with the answer from before the failed save, so the earlier document must still load
  // in full.
  EXPECT_EQ(zorv::run_zorv_load(path, "pw", std::nullopt, nullptr), whole);
}

TEST_F(ZorvCommands, DocumentAsBytesRoundTrips) {
  const std::string path = dir / "bytes.zorv";
  const std::string doc = "{\"name\":\"漫画 \\\"コマ\\\" ✂️\"}";
  ordered_json args = save_args(path, "", "l2", false, "pw");
  // Stands for attachment number 0 of the call in place of the text itself.
  args["jsonPayload"] = {{"$bytes", 0}};
  // The outer braces are the list of attachments, the inner ones the bytes of the only one, copied
  // from the document.
  ASSERT_TRUE(invoke(router, "save_zorv_file", args, {{doc.begin(), doc.end()}}).ok);
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}, {"password", "pw"}}).json()["jsonPayload"], doc);

  // The page's text is always Unicode; bytes are held to the same, and nothing is written.
  const std::string other = dir / "latin1.zorv";
  args["path"] = other;
  // 0xe9 is a whole letter in Latin-1, but in UTF-8 it opens a three-byte sequence; the quote
  // after it cannot continue one, so the bytes are refused.
  const auto refused = invoke(router, "save_zorv_file", args, {{'{', '"', 0xe9, '"', '}'}});
  EXPECT_EQ(refused.text,
            "invalid args `jsonPayload` for command `save_zorv_file`: the document's bytes are not UTF-8 text");
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ZorvCommands, SaveErrorsTouchNothing) {
  // Neither folder exists, so a save that made folders before checking its arguments would leave a
  // trace.
  const std::string path = dir / "new/sub/p.zorv";
  struct Row {
    ordered_json args;
    std::string expected;
  } rows[] = {
      {save_args(path, "{}", "L1", false), "Unsupported security level: L1"},
      {save_args(path, "{}", "l2", false, nullptr, "owner"), std::string(zorv::msg::password_required)},
      {save_args(path, "{}", "l2", false, ""), std::string(zorv::msg::password_required)},
      {save_args(path, "{}", "l3", false, "pw", " \u3000 "), std::string(zorv::msg::owner_key_required)},
  };
  // The rows show that level names are case-sensitive, that an owner key does not stand in for a
  // password, that an empty password counts as none, and that an owner key of blanks, the
  // ideographic space U+3000 among them, counts as none too.
  for (const auto& r : rows) {
    auto a = invoke(router, "save_zorv_file", r.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, r.expected);
  }
  // One check after the loop covers all the rows, since they share the path.
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST_F(ZorvCommands, SecretsTheLevelDoesNotUseAreIgnored) {
  const std::string path = dir / "l1.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "doc", "l1", false, "pw", "owner")).ok);
  // Both secrets differ from those given at the save, so the load can succeed only if l1 uses
  // neither.
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}, {"password", "other"}, {"ownerKey", "x"}});
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(loaded.json()["securityLevel"], "l1");
  EXPECT_EQ(loaded.json()["jsonPayload"], "doc");
}

TEST_F(ZorvCommands, PathsAsGiven) {
  // Missing folders are created as a chain; other extensions are kept.
  const std::string nested = dir / "a/b/c/project.bin";
  const std::string bare = dir / "noext";
  // The longest name a folder takes leaves no room for a temporary name built on it whole.
  const std::string longest = dir / (std::string(250, 'n') + ".zorv");
  // The longest name comes twice: the first save creates the file and the second replaces it, and
  // both must find a temporary name that fits.
  for (const auto& p : {nested, bare, longest, longest}) {
    auto a = invoke(router, "save_zorv_file", save_args(p, "{}", "l1", false));
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_TRUE(fs::is_regular_file(p));
  }
  EXPECT_FALSE(fs::exists(nested + ".zorv"));
  EXPECT_FALSE(fs::exists(bare + ".zorv"));
  // Lists the whole folder, so a leftover temporary file fails the test as well.
  EXPECT_EQ(test::entry_names(dir.path()), (std::vector<std::string>{"a", std::string(250, 'n') + ".zorv", "noext"}));
  // Relative paths are relative to the working directory.
  const fs::path old_cwd = fs::current_path();
  // The working directory belongs to the whole process, so it also holds for the thread that runs
  // the command. It is put back before the ASSERT, which would otherwise leave later tests in a
  // folder that is about to be removed.
  fs::current_path(dir.path());
  auto rel = invoke(router, "save_zorv_file", save_args("rel/p.zorv", "rel", "l1", false));
  fs::current_path(old_cwd);
  ASSERT_TRUE(rel.ok) << rel.text;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "rel/p.zorv"));
}

TEST_F(ZorvCommands, ParentThatIsAFile) {
  test::write_file(dir / "file.txt", "keep me");
  // The path goes through file.txt as if it were a folder. The failure must come from making the
  // parent folders, as its text shows, before any document is written.
  auto a = invoke(router, "save_zorv_file", save_args(dir / "file.txt/p.zorv", "{}", "l1", false));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed creating parent dir: File exists");
  EXPECT_EQ(test::read_file(dir / "file.txt"), "keep me");
}

// An existing folder at the target is an error of the write step, and the folder must stay in
// place.
TEST_F(ZorvCommands, TargetThatIsAFolder) {
  fs::create_directory(dir / "folder.zorv");
  auto a = invoke(router, "save_zorv_file", save_args(dir / "folder.zorv", "{}", "l1", false));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed writing .zorv file: Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "folder.zorv"));
}

TEST_F(ZorvCommands, ReplacingKeepsPermissionsAndLinks) {
  const std::string path = dir / "p.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "old", "l1", false)).ok);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "new", "l1", true)).ok);
  // The mode was set to 0640 by hand after the first save. A replacement that took its mode from
  // the creation mask would usually show something else.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
  EXPECT_EQ(loaded.json()["jsonPayload"], "new");
  EXPECT_EQ(loaded.json()["isArchive"], true);

  // A link to a project file stays a link; the file it points at is replaced.
  fs::create_directory(dir / "elsewhere");
  const std::string link = dir / "link.zorv";
  fs::create_symlink(path, link);
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(link, "via link", "l1", false)).ok);
  EXPECT_TRUE(fs::is_symlink(link));
  // Loaded through the real path rather than the link, which shows that the document went into the
  // file and did not replace the link.
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "via link");

  // Nothing but the two names is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "link.zorv", "p.zorv"}));
}

TEST_F(ZorvCommands, NewFileTakesTheCreationMask) {
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640, the mode expected below. A
  // temporary file's private 0600 would fail. The mask is process-wide, so it is restored before
  // the first ASSERT can leave the test.
  const mode_t old = ::umask(027);
  auto a = invoke(router, "save_zorv_file", save_args(dir / "m.zorv", "{}", "l1", false));
  ::umask(old);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(fs::status(dir / "m.zorv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ZorvCommands, ReadOnlyFileIsNotReplaced) {
  // Root passes the permission check that this test is about.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string path = dir / "ro.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "old", "l1", false)).ok);
  ::chmod(path.c_str(), 0444);
  // Renaming a new file over an old one needs rights on the folder only, so the system alone would
  // let the read-only file be replaced. The save has to respect the mode of the file itself.
  auto a = invoke(router, "save_zorv_file", save_args(path, "new", "l1", false));
  EXPECT_EQ(a.text, "Failed writing .zorv file: Permission denied");
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "old");
}

TEST_F(ZorvCommands, LoadAndInspectErrors) {
  // The length 7 is given because the literal contains a NUL byte, where a plain C string would
  // end. The file is 35 bytes long: inspecting it works, loading it cannot.
  test::write_file(dir / "header-only.zorv", std::string("ZORV\x01\x00\x02", 7) + std::string(28, 'x'));
  test::write_file(dir / "junk.zorv", std::string(100, 'j'));
  // Differs from the header above in its seventh byte: 2 is read as l2 without the archive mark,
  // while 8 is refused as bad flags.
  test::write_file(dir / "noflags.zorv", std::string("ZORV\x01\x00\x08", 7) + std::string(60, 'x'));
  fs::create_directory(dir / "folder");
  struct Row {
    const char* command;
    ordered_json args;
    bool ok;
    std::string expected;
  } rows[] = {
      {"load_zorv_file",
       {{"path", dir / "missing.zorv"}},
       false,
       "Failed reading .zorv file: No such file or directory"},
      {"inspect_zorv_header",
       {{"path", dir / "missing.zorv"}},
       false,
       "Failed reading .zorv file: No such file or directory"},
      {"load_zorv_file", {{"path", dir / "folder"}}, false, "Failed reading .zorv file: Is a directory"},
      {"inspect_zorv_header",
       {{"path", dir / "header-only.zorv"}},
       true,
       R"({"securityLevel":"l2","isArchive":false})"},
      {"load_zorv_file", {{"path", dir / "header-only.zorv"}}, false, std::string(zorv::msg::password_required)},
      {"load_zorv_file",
       {{"path", dir / "header-only.zorv"}, {"password", "x"}},
       false,
       std::string(zorv::msg::decryption_failed)},
      {"inspect_zorv_header", {{"path", dir / "junk.zorv"}}, false, std::string(zorv::msg::not_a_container)},
      {"load_zorv_file", {{"path", dir / "junk.zorv"}}, false, std::string(zorv::msg::not_a_container)},
      {"inspect_zorv_header", {{"path", dir / "noflags.zorv"}}, false, std::string(zorv::msg::bad_flags)},
  };
  // For the short file the order of checks shows: with no password the load reports the missing
  // password, and only with one does it get as far as failing to decrypt.
  for (const auto& r : rows) {
    auto a = invoke(router, r.command, r.args);
    EXPECT_EQ(a.ok, r.ok) << r.command << " " << r.args.dump();
    EXPECT_EQ(a.text, r.expected) << r.command << " " << r.args.dump();
  }
}

TEST_F(ZorvCommands, WrongPasswordAndLevelFromTheFile) {
  const std::string path = dir / "pw.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "secret doc", "l2", false, "right")).ok);
  EXPECT_EQ(invoke(router, "inspect_zorv_header", {{"path", path}}).text,
            R"({"securityLevel":"l2","isArchive":false})");
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}, {"password", "wrong"}}).text,
            zorv::msg::decryption_failed);
  // The right secret under the wrong name does not count: the level comes from the file, and l2
  // asks for the password.
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}, {"ownerKey", "right"}}).text,
            zorv::msg::password_required);
  auto ok = invoke(router, "load_zorv_file", {{"path", path}, {"password", "right"}, {"ownerKey", "whatever"}});
  ASSERT_TRUE(ok.ok) << ok.text;
  EXPECT_EQ(ok.json()["securityLevel"], "l2");
}

// A save whose write fails part-way (here: the file-size limit) answers the
// write error and leaves the previous file exactly as it was.
TEST_F(ZorvCommands, FailedWriteLeavesTheOldFile) {
  const std::string path = dir / "keep.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "the old document", "l1", false)).ok);
  // Kept as raw bytes, so the comparison below catches even a rewrite of the same document.
  const std::string before = test::read_file(path);

  // 400000 letters of noise carry about 300000 bytes of information, so even a compressed file
  // runs past the 65536-byte limit. The limit applies to the whole process and therefore to the
  // router's thread too.
  auto a = test::with_file_size_limit(
      64 * 1024, [&] { return invoke(router, "save_zorv_file", save_args(path, noise(400000, 3), "l1", false)); });

  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed writing .zorv file: File too large");
  EXPECT_EQ(test::read_file(path), before);
  // Counts the folder's entries: only the old file may be left, so the failed save must have
  // removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "the old document");
}

// A process that dies in the middle of writing leaves the previous file readable.
TEST_F(ZorvCommands, SaveInterruptedByDeathLeavesTheOldFileReadable) {
  const std::string path = dir / "crash.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "survivor", "l1", false)).ok);
  const std::string big = noise(400000, 11);
  // The forked child has only the calling thread, so it calls the command body directly instead of
  // going through the router.
  const auto end = test::run_killed_mid_write([&] {
    const std::optional<std::string> none;
    zorv::run_zorv_save({path, big, "l1", false, none, none, 0});
  });
  // If the child was not killed, its text is printed: "finished" would mean that the limit was not
  // reached.
  ASSERT_TRUE(WIFSIGNALED(end.status)) << end.out;
  EXPECT_EQ(WTERMSIG(end.status), SIGXFSZ);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(loaded.json()["jsonPayload"], "survivor");

  // The dead save left its temporary file; the next save to the same file
  // removes it and nothing else, not even files that look alike.
  std::vector<std::string> before = test::entry_names(dir.path());
  // The project and the dead save's file. The names are sorted and a dot comes before letters, so
  // the temporary file is the first.
  ASSERT_EQ(before.size(), 2u);
  const std::string dead = before[0];
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(dead.rfind(".crash.zorv.brindlex-tmp-", 0), 0u) << dead;
  // The names miss the pattern in one way each, so a cleanup that matched loosely would delete one
  // of them.
  const std::string neighbours[] = {
      ".crash.zorv.brindlex-tmp-short",           // not a name the saves make
      ".crash.zorv.brindlex-tmp-ABCDEFGHIJK-",    // nor this
      ".crash.zorv.brindlex-tmp-ABCDEFGHIJKLM",   // one letter too many
      ".other.zorv.brindlex-tmp-ABCDEFGHIJKL",    // another file's
      ".crash.zorv.brindlex-tmp-ABCDEFGHIJKL.x",  // a suffix after the suffix
      "crash.zorv.brindlex-tmp-ABCDEFGHIJKL",     // no leading dot
      ".crash.zorv.bak",
  };
  for (const auto& n : neighbours) test::write_file(dir / n, "keep");
  // Named like a leftover, but a folder, a link, and one a live save still writes.
  fs::create_directory(dir / ".crash.zorv.brindlex-tmp-FOLDERFOLDER");
  fs::create_symlink(dir / ".crash.zorv.bak", dir / ".crash.zorv.brindlex-tmp-LINKLINKLINK");
  test::write_file(dir / ".crash.zorv.brindlex-tmp-BUSYBUSYBUSY", "being written");
  const int busy = ::open((dir / ".crash.zorv.brindlex-tmp-BUSYBUSYBUSY").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // A flock lock belongs to this open of the file, so a save that opens the file anew finds it
  // taken, even in the same process.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  // Listed again now that the neighbours exist; this becomes the expected state once the dead file
  // is struck out.
  before = test::entry_names(dir.path());

  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "second save", "l1", false)).ok);
  ::close(busy);
  // The only name that may vanish. The comparison below fails both if it is still there and if
  // anything else is gone or new.
  std::erase(before, dead);
  EXPECT_EQ(test::entry_names(dir.path()), before);
  for (const auto& n : neighbours) EXPECT_EQ(test::read_file(dir / n), "keep") << n;
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "second save");
}

// A save through a symbolic link writes the file the link leads to and
// leaves every link as it was.
TEST_F(ZorvCommands, SavesThroughLinks) {
  struct Row {
    const char* label;
    // A target that starts with "@/" is made absolute under the row's own top folder; any other is
    // stored as written and so is relative to the folder the link is in.
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    std::vector<std::string> files;                          // projects there before
    std::string save_to;
    std::string error;    // empty: the save succeeds
    std::string written;  // where the new document lands
  } rows[] = {
      {"to_a_file", {{"link.zorv", "p.zorv"}}, {"p.zorv"}, "link.zorv", "", "p.zorv"},
      {"absolute_chain",
       {{"a.zorv", "@/b.zorv"}, {"b.zorv", "sub/c.zorv"}},
       {"sub/c.zorv"},
       "a.zorv",
       "",
       "sub/c.zorv"},
      {"through_a_linked_folder", {{"linked", "real"}}, {"real/p.zorv"}, "linked/p.zorv", "", "real/p.zorv"},
      {"dangling_creates_its_target", {{"link.zorv", "new.zorv"}}, {}, "link.zorv", "", "new.zorv"},
      {"dangling_into_another_folder", {{"sub/link.zorv", "../out/new.zorv"}}, {}, "sub/link.zorv", "", "out/new.zorv"},
      {"loop",
       {{"a.zorv", "b.zorv"}, {"b.zorv", "a.zorv"}},
       {},
       "a.zorv",
       "Failed writing .zorv file: Too many levels of symbolic links",
       ""},
      {"to_itself",
       {{"self.zorv", "self.zorv"}},
       {},
       "self.zorv",
       "Failed writing .zorv file: Too many levels of symbolic links",
       ""},
      {"into_a_missing_folder",
       {{"link.zorv", "missing/deeper/p.zorv"}},
       {},
       "link.zorv",
       "Failed writing .zorv file: No such file or directory",
       ""},
      {"to_a_folder", {{"link.zorv", "real"}}, {}, "link.zorv", "Failed writing .zorv file: Is a directory", ""},
  };
  for (const auto& r : rows) {
    TempDir root;
    const fs::path top = root / "top";
    // These folders exist in every row, so a missing folder can only be the one a row names as
    // missing.
    for (const char* folder : {"sub", "real", "out"}) fs::create_directories(top / folder);
    for (const auto& f : r.files)
      ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(top / f, "old", "l1", false)).ok);
    std::vector<std::pair<fs::path, fs::path>> links;
    for (const auto& [name, to] : r.links) {
      // "@/b.zorv" becomes top/b.zorv. "../out/new.zorv" stays as it is and, from a link in sub,
      // leads to out/new.zorv.
      const fs::path target = to.starts_with("@/") ? top / to.substr(2) : fs::path(to);
      // The target need not exist, which is how the dangling links and the loops are made.
      fs::create_symlink(target, top / name);
      links.emplace_back(top / name, target);
    }
    auto a = invoke(router, "save_zorv_file", save_args(top / r.save_to, "new", "l1", false));
    EXPECT_EQ(a.ok, r.error.empty()) << r.label;
    EXPECT_EQ(a.text, r.error.empty() ? "null" : r.error) << r.label;
    for (const auto& [link, to] : links) {
      EXPECT_TRUE(fs::is_symlink(link)) << r.label << " " << link;
      // The stored target is compared too, so a link that was removed and made again with another
      // target would be noticed.
      EXPECT_EQ(fs::read_symlink(link), to) << r.label << " " << link;
    }
    if (!r.written.empty()) {
      // symlink_status does not follow links, so the document must be in a real file at this place
      // and not behind another link.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(top / r.written))) << r.label;
      EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", top / r.written}}).json()["jsonPayload"], "new") << r.label;
    }
    for (const auto& f : r.files) {
      if (f == r.written) continue;
      EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", top / f}}).json()["jsonPayload"], "old") << r.label;
    }
    // Missing parents are made for a path given directly, but not for one that a link leads to.
    EXPECT_FALSE(fs::exists(top / "missing")) << r.label;
    // Searches the whole tree, since the temporary file may have been made beside the link or
    // beside its target.
    for (const auto& e : fs::recursive_directory_iterator(root.path()))
      EXPECT_EQ(e.path().filename().string().find(".brindlex-tmp-"), std::string::npos) << r.label << " " << e.path();
  }
}

// A folder that takes no new entry cannot hold the temporary file: a file
// there that the user may write is written in place instead.
TEST_F(ZorvCommands, SaveIntoAFolderThatRefusesNewEntries) {
  const std::optional<std::string> none;
  for (const auto& c : test::refusing_folder_cases()) {
    TempDir root;
    const fs::path folder = root / "shared";
    const std::string path = folder / "p.zorv";
    // Longer than the new one, so that writing in place must also truncate.
    const std::string old = zorv::seal_container({noise(5000, 9), "l1", false, none, none});
    // The sticky case needs root to set up and is passed over for other users.
    if (!test::set_up_refusing_folder(root, folder, path, c, old)) continue;
    struct stat st_before {};
    // One of the cases has no file at the start, so stat fails there and st_before must not be
    // used.
    const bool existed = ::stat(path.c_str(), &st_before) == 0;

    // Folder permissions do not bind root, so the save runs in a child that gives up root first.
    // The text of an exception thrown there comes back as the child's output, which is how the
    // error is compared.
    const auto end = test::run_in_child(
        [&] {
          zorv::run_zorv_save({path, "new", "l1", false, none, none, 0});
          return std::string("saved");
        },
        true);
    ASSERT_TRUE(WIFEXITED(end.status)) << c.label;
    EXPECT_EQ(end.out, c.lands ? "saved" : "Failed writing .zorv file: Permission denied") << c.label;

    // Whether the save landed or not, no temporary file may appear, and a file that was not there
    // must not be created.
    EXPECT_EQ(test::entry_names(folder), existed ? std::vector<std::string>{"p.zorv"} : std::vector<std::string>{})
        << c.label;
    if (!existed) continue;
    if (c.lands) {
      // A tail left over from the longer old container would spoil the new one, so a full load
      // also proves the truncation.
      EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).text,
                R"({"jsonPayload":"new","securityLevel":"l1","isArchive":false})")
          << c.label;
    } else {
      EXPECT_EQ(test::read_file(path), old) << c.label;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The same inode means that the file was written in place and not swapped for a new one, which
    // is why its mode and owner stay too.
    EXPECT_EQ(st.st_ino, st_before.st_ino) << c.label;
    EXPECT_EQ(st.st_mode, st_before.st_mode) << c.label;
    EXPECT_EQ(st.st_uid, st_before.st_uid) << c.label;
  }
}

// Two saves to one file land in the order they arrived, even when the first
// one takes far longer (password hashing, a large document).
TEST_F(ZorvCommands, SavesToOneFileLandInArrivalOrder) {
  // Repeated because the outcome depends on thread timing, and one round might pass by luck.
  for (int round = 0; round < 3; ++round) {
    const std::string path = dir / fmt::format("order{}.zorv", round);
    // The router gives out the arrival number inside dispatch, before the command's thread starts.
    // The order of these two statements therefore fixes which save is the later one, however the
    // threads run.
    auto slow =
        test::dispatch(router, "save_zorv_file", save_args(path, noise(3000000, round), "l2", false, "pw").dump());
    auto fast = test::dispatch(router, "save_zorv_file", save_args(path, "the later save", "l1", false).dump());
    // Both answers are awaited before the file is read. Both must be successes, including that of
    // a save that the other one has overtaken.
    const auto fast_answer = fast.get();
    const auto slow_answer = slow.get();
    EXPECT_TRUE(fast_answer.ok) << fast_answer.text;
    EXPECT_TRUE(slow_answer.ok) << slow_answer.text;
    auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
    ASSERT_TRUE(loaded.ok) << loaded.text;
    EXPECT_EQ(loaded.json()["jsonPayload"], "the later save") << round;
  }
}

TEST_F(ZorvCommands, LaterArrivalWinsWhenItLandsFirst) {
  const std::string path = dir / "seq.zorv";
  const std::optional<std::string> none;
  // The last field is the arrival number, given by hand here so that no timing is involved. The
  // result says whether the document was written.
  EXPECT_TRUE(zorv::run_zorv_save({path, "arrived tenth", "l1", false, none, none, 10}));
  // A save that arrived earlier than the one already in the file is dropped: it returns false,
  // throws nothing and leaves the file alone.
  EXPECT_FALSE(zorv::run_zorv_save({path, "arrived fifth", "l1", false, none, none, 5}));
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "arrived tenth");
  // The same file under another spelling is the same file.
  EXPECT_FALSE(
      zorv::run_zorv_save({(dir.path() / "." / "seq.zorv").string(), "arrived sixth", "l1", false, none, none, 6}));
  // A higher number than the last one written, 10, goes through again, so the refusals above have
  // not blocked the file.
  EXPECT_TRUE(zorv::run_zorv_save({path, "arrived eleventh", "l1", false, none, none, 11}));
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "arrived eleventh");
}

TEST_F(ZorvCommands, FailingRandomSourceFailsTheSave) {
  const std::string path = dir / "sub/r.zorv";
  const std::optional<std::string> none;
  // Replaces the random source with one that fails on first use. Even l1, which takes no secret,
  // needs random bytes and so must fail.
  const zorv::RandomFill broken = [](std::span<uint8_t>) { throw zorv::RandomSourceError("entropy source failed"); };
  EXPECT_THROW(zorv::run_zorv_save({path, "doc", "l1", false, none, none, 0}, broken), zorv::RandomSourceError);
  // The parent folder was not made either, so the failure must come before the save touches the
  // disk.
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

}  // namespace
}  // namespace bx

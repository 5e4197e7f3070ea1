// The container commands called by name with JSON through the router, on
// real files.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <random>

#include "common/json.h"
#include "support.h"
#include "zorv_crypto/commands.h"
#include "zorv_crypto/container.h"

namespace bx {
namespace {

using nlohmann::ordered_json;
using test::invoke;
using test::TempDir;
namespace fs = std::filesystem;

std::string noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s(n, 'A');
  for (auto& c : s) c = alphabet[rng() % 64];
  return s;
}

ordered_json save_args(const std::string& path, const std::string& doc, const std::string& level, bool archive,
                       ordered_json password = nullptr, ordered_json owner = nullptr) {
  return {{"path", path},   {"jsonPayload", doc},     {"securityLevel", level},
          {"isArchive", archive}, {"password", password}, {"ownerKey", owner}};
}

class ZorvCommands : public ::testing::Test {
 protected:
  Router router{command_table()};
  TempDir dir;
};

TEST_F(ZorvCommands, RoundTripsPerLevel) {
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
      const bool archive = (n++ % 2) == 1;
      const std::string path = dir / fmt::format("p{}.zorv", n);
      auto saved = invoke(router, "save_zorv_file", save_args(path, doc, lv.level, archive, lv.password, lv.owner));
      ASSERT_TRUE(saved.ok) << saved.text;
      EXPECT_EQ(saved.text, "null");
      const std::string bytes = test::read_file(path);
      ASSERT_GE(bytes.size(), 51u);
      EXPECT_EQ(bytes.substr(0, 6), zorv::kContainerPrefix);

      const std::string info = fmt::format(R"("securityLevel":"{}","isArchive":{})", lv.level, archive);
      auto inspected = invoke(router, "inspect_zorv_header", {{"path", path}});
      ASSERT_TRUE(inspected.ok) << inspected.text;
      EXPECT_EQ(inspected.text, "{" + info + "}");

      auto loaded = invoke(router, "load_zorv_file", {{"path", path}, {"password", lv.password}, {"ownerKey", lv.owner}});
      ASSERT_TRUE(loaded.ok) << loaded.text.substr(0, 300);
      // Escaped exactly as the house JSON writer escapes.
      EXPECT_EQ(loaded.text, R"({"jsonPayload":)" + json::quoted(doc) + "," + info + "}");
      EXPECT_EQ(loaded.json()["jsonPayload"], doc);
    }
  }
}

// Large enough for the buffers' helper threads; mostly quotes, so the answer
// outgrows the room reserved for it while it is being filled.
TEST_F(ZorvCommands, LargeDocumentThatGrowsWhenEscaped) {
  const std::string block = noise(600, 5) + std::string(400, '"') + "\\\n\t";
  std::string doc;
  doc.reserve(21 << 20);
  while (doc.size() < (20u << 20)) doc += block;
  const std::string path = dir / "big.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, doc, "l1", false)).ok);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
  ASSERT_TRUE(loaded.ok) << loaded.text.substr(0, 200);
  EXPECT_EQ(loaded.text, R"({"jsonPayload":)" + json::quoted(doc) + R"(,"securityLevel":"l1","isArchive":false})");
}

TEST_F(ZorvCommands, LoadedContainerKeysInOrder) {
  const std::string path = dir / "a.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "{}", "l2", true, "pw")).ok);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}, {"password", "pw"}, {"ownerKey", "unused"}});
  EXPECT_EQ(loaded.text, R"({"jsonPayload":"{}","securityLevel":"l2","isArchive":true})");
}

TEST_F(ZorvCommands, SaveErrorsTouchNothing) {
  const std::string path = dir / "new/sub/p.zorv";
  struct Row {
    ordered_json args;
    std::string expected;
  } rows[] = {
      {save_args(path, "{}", "L1", false), "Unsupported security level: L1"},
      {save_args(path, "{}", "l2", false, nullptr, "owner"), std::string(zorv::msg::password_required)},
      {save_args(path, "{}", "l2", false, ""), std::string(zorv::msg::password_required)},
      {save_args(path, "{}", "l3", false, "pw", " \u3000 "), std::string(zorv::msg::owner_key_required)},
      {ordered_json::object(), "invalid args `path` for command `save_zorv_file`: command save_zorv_file missing "
                               "required key path"},
      {{{"path", path}, {"securityLevel", "l1"}},
       "invalid args `jsonPayload` for command `save_zorv_file`: command save_zorv_file missing required key "
       "jsonPayload"},
      {{{"path", path}, {"jsonPayload", "{}"}, {"securityLevel", "l1"}, {"isArchive", "yes"}},
       "invalid args `isArchive` for command `save_zorv_file`: invalid type: string \"yes\", expected a boolean"},
      {{{"path", path}, {"jsonPayload", "{}"}, {"securityLevel", "l2"}, {"isArchive", false}, {"password", 5}},
       "invalid args `password` for command `save_zorv_file`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& r : rows) {
    auto a = invoke(router, "save_zorv_file", r.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, r.expected);
  }
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST_F(ZorvCommands, SecretsTheLevelDoesNotUseAreIgnored) {
  const std::string path = dir / "l1.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "doc", "l1", false, "pw", "owner")).ok);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}, {"password", "other"}, {"ownerKey", "x"}});
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(loaded.json()["securityLevel"], "l1");
  EXPECT_EQ(loaded.json()["jsonPayload"], "doc");
}

TEST_F(ZorvCommands, PathsAsGiven) {
  // Missing folders are created as a chain; other extensions are kept.
  const std::string nested = dir / "a/b/c/project.bin";
  const std::string bare = dir / "noext";
  for (const auto& p : {nested, bare}) {
    auto a = invoke(router, "save_zorv_file", save_args(p, "{}", "l1", false));
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_TRUE(fs::is_regular_file(p));
  }
  EXPECT_FALSE(fs::exists(nested + ".zorv"));
  EXPECT_FALSE(fs::exists(bare + ".zorv"));
  // Relative paths are relative to the working directory.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  auto rel = invoke(router, "save_zorv_file", save_args("rel/p.zorv", "rel", "l1", false));
  fs::current_path(old_cwd);
  ASSERT_TRUE(rel.ok) << rel.text;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "rel/p.zorv"));
}

TEST_F(ZorvCommands, ParentThatIsAFile) {
  test::write_file(dir / "file.txt", "keep me");
  auto a = invoke(router, "save_zorv_file", save_args(dir / "file.txt/p.zorv", "{}", "l1", false));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed creating parent dir: File exists");
  EXPECT_EQ(test::read_file(dir / "file.txt"), "keep me");
}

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
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "via link");

  // Nothing but the two names is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "link.zorv", "p.zorv"}));
}

TEST_F(ZorvCommands, NewFileTakesTheCreationMask) {
  const mode_t old = ::umask(027);
  auto a = invoke(router, "save_zorv_file", save_args(dir / "m.zorv", "{}", "l1", false));
  ::umask(old);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(fs::status(dir / "m.zorv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ZorvCommands, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string path = dir / "ro.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "old", "l1", false)).ok);
  ::chmod(path.c_str(), 0444);
  auto a = invoke(router, "save_zorv_file", save_args(path, "new", "l1", false));
  EXPECT_EQ(a.text, "Failed writing .zorv file: Permission denied");
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "old");
}

TEST_F(ZorvCommands, LoadAndInspectErrors) {
  test::write_file(dir / "header-only.zorv", std::string("ZORV\x01\x00\x02", 7) + std::string(28, 'x'));
  test::write_file(dir / "junk.zorv", std::string(100, 'j'));
  test::write_file(dir / "noflags.zorv", std::string("ZORV\x01\x00\x08", 7) + std::string(60, 'x'));
  fs::create_directory(dir / "folder");
  struct Row {
    const char* command;
    ordered_json args;
    bool ok;
    std::string expected;
  } rows[] = {
      {"load_zorv_file", {{"path", dir / "missing.zorv"}}, false, "Failed reading .zorv file: No such file or directory"},
      {"inspect_zorv_header", {{"path", dir / "missing.zorv"}}, false,
       "Failed reading .zorv file: No such file or directory"},
      {"load_zorv_file", {{"path", dir / "folder"}}, false, "Failed reading .zorv file: Is a directory"},
      {"inspect_zorv_header", {{"path", dir / "header-only.zorv"}}, true, R"({"securityLevel":"l2","isArchive":false})"},
      {"load_zorv_file", {{"path", dir / "header-only.zorv"}}, false, std::string(zorv::msg::password_required)},
      {"load_zorv_file", {{"path", dir / "header-only.zorv"}, {"password", "x"}}, false,
       std::string(zorv::msg::decryption_failed)},
      {"inspect_zorv_header", {{"path", dir / "junk.zorv"}}, false, std::string(zorv::msg::not_a_container)},
      {"load_zorv_file", {{"path", dir / "junk.zorv"}}, false, std::string(zorv::msg::not_a_container)},
      {"inspect_zorv_header", {{"path", dir / "noflags.zorv"}}, false, std::string(zorv::msg::bad_flags)},
      {"load_zorv_file", {{"path", 5}}, false,
       "invalid args `path` for command `load_zorv_file`: invalid type: integer `5`, expected a string"},
      {"inspect_zorv_header", {{"password", "x"}}, false,
       "invalid args `path` for command `inspect_zorv_header`: command inspect_zorv_header missing required key path"},
  };
  for (const auto& r : rows) {
    auto a = invoke(router, r.command, r.args);
    EXPECT_EQ(a.ok, r.ok) << r.command << " " << r.args.dump();
    EXPECT_EQ(a.text, r.expected) << r.command << " " << r.args.dump();
  }
}

TEST_F(ZorvCommands, WrongPasswordAndLevelFromTheFile) {
  const std::string path = dir / "pw.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "secret doc", "l2", false, "right")).ok);
  EXPECT_EQ(invoke(router, "inspect_zorv_header", {{"path", path}}).text, R"({"securityLevel":"l2","isArchive":false})");
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}, {"password", "wrong"}}).text, zorv::msg::decryption_failed);
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}, {"ownerKey", "right"}}).text, zorv::msg::password_required);
  auto ok = invoke(router, "load_zorv_file", {{"path", path}, {"password", "right"}, {"ownerKey", "whatever"}});
  ASSERT_TRUE(ok.ok) << ok.text;
  EXPECT_EQ(ok.json()["securityLevel"], "l2");
}

// A save whose write fails part-way (here: the file-size limit) answers the
// write error and leaves the previous file exactly as it was.
TEST_F(ZorvCommands, FailedWriteLeavesTheOldFile) {
  const std::string path = dir / "keep.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "the old document", "l1", false)).ok);
  const std::string before = test::read_file(path);

  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto a = invoke(router, "save_zorv_file", save_args(path, noise(400000, 3), "l1", false));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed writing .zorv file: File too large");
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "the old document");
}

// A process that dies in the middle of writing leaves the previous file readable.
TEST_F(ZorvCommands, SaveInterruptedByDeathLeavesTheOldFileReadable) {
  const std::string path = dir / "crash.zorv";
  ASSERT_TRUE(invoke(router, "save_zorv_file", save_args(path, "survivor", "l1", false)).ok);
  const std::string big = noise(400000, 11);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit core {0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    struct rlimit limit {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);  // the kernel ends the writer mid-write
    const std::optional<std::string> none;
    zorv::run_zorv_save({path, big, "l1", false, none, none, 0});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  auto loaded = invoke(router, "load_zorv_file", {{"path", path}});
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(loaded.json()["jsonPayload"], "survivor");
}

// Two saves to one file land in the order they arrived, even when the first
// one takes far longer (password hashing, a large document).
TEST_F(ZorvCommands, SavesToOneFileLandInArrivalOrder) {
  for (int round = 0; round < 3; ++round) {
    const std::string path = dir / fmt::format("order{}.zorv", round);
    auto slow = test::dispatch(router, "save_zorv_file",
                               save_args(path, noise(3000000, round), "l2", false, "pw").dump());
    auto fast = test::dispatch(router, "save_zorv_file", save_args(path, "the later save", "l1", false).dump());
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
  EXPECT_TRUE(zorv::run_zorv_save({path, "arrived tenth", "l1", false, none, none, 10}));
  EXPECT_FALSE(zorv::run_zorv_save({path, "arrived fifth", "l1", false, none, none, 5}));
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "arrived tenth");
  // The same file under another spelling is the same file.
  EXPECT_FALSE(zorv::run_zorv_save({(dir.path() / "." / "seq.zorv").string(), "arrived sixth", "l1", false, none,
                                    none, 6}));
  EXPECT_TRUE(zorv::run_zorv_save({path, "arrived eleventh", "l1", false, none, none, 11}));
  EXPECT_EQ(invoke(router, "load_zorv_file", {{"path", path}}).json()["jsonPayload"], "arrived eleventh");
}

TEST_F(ZorvCommands, FailingRandomSourceFailsTheSave) {
  const std::string path = dir / "sub/r.zorv";
  const std::optional<std::string> none;
  const zorv::RandomFill broken = [](std::span<uint8_t>) { throw zorv::RandomSourceError("entropy source failed"); };
  EXPECT_THROW(zorv::run_zorv_save({path, "doc", "l1", false, none, none, 0}, broken), zorv::RandomSourceError);
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

}  // namespace
}  // namespace bx

// The project file pickers called by name, with a scripted dialog backend in
// place of the window system.
#include "../support/platform.h"
#include "support.h"

namespace bx {
namespace {

using nlohmann::ordered_json;
using test::invoke;
namespace fs = std::filesystem;
using Kind = fw::FileDialogRequest::Kind;

// The scripted platform from the base class does the talking: `answer` is what the next panel
// returns, and `requests` collects what each panel was asked to show. The router comes by
// reference from test::asset_router(), while the temporary folder is new for each test.
class ProjectPickers : public test::PlatformTest {
 protected:
  test::ModuleRouter& router = test::asset_router();
  test::TempDir dir;
};

TEST_F(ProjectPickers, PanelDescription) {
  platform->answer = "/home/u/p.zorv";
  EXPECT_EQ(invoke(router, "pick_open_zorv_path", {{"defaultDir", dir.path()}}).text, R"("/home/u/p.zorv")");
  EXPECT_EQ(
      invoke(router, "pick_save_zorv_path", {{"defaultName", "My Manga-bundle.zorv"}, {"defaultDir", dir.path()}}).text,
      R"("/home/u/p.zorv")");
  // Requests are kept in call order, so the first belongs to the open call and the second to the
  // save call.
  ASSERT_EQ(platform->requests.size(), 2u);
  const auto& open = platform->requests[0];
  const auto& save = platform->requests[1];
  EXPECT_EQ(open.kind, Kind::open_file);
  EXPECT_EQ(save.kind, Kind::save_file);
  for (const auto& r : {open, save}) {
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].name, "Brindlex Project");
    EXPECT_EQ(r.filters[0].extensions, std::vector<std::string>{"zorv"});
    EXPECT_EQ(r.start_dir, dir.path().string());
  }
  // Only the save panel proposes a file name; the filter and start folder are the same for both.
  EXPECT_EQ(open.proposed_name, std::nullopt);
  EXPECT_EQ(save.proposed_name, "My Manga-bundle.zorv");
}

TEST_F(ProjectPickers, StartFolderOnlyWhenItIsAFolder) {
  fs::create_directory(dir.path() / "real");
  test::write_file(dir.path() / "file.zorv", "x");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_symlink(dir.path() / "file.zorv", dir.path() / "filelink");
  struct Row {
    // Kept as JSON so that a row can send null or an empty string as well as a path.
    ordered_json dir;
    std::optional<std::string> expected;
  } rows[] = {
      {dir / "real", dir / "real"},      {dir / "link", dir / "link"},  // a link to a folder counts as that folder
      {dir / "file.zorv", std::nullopt}, {dir / "filelink", std::nullopt},
      {dir / "missing", std::nullopt},   {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const char* command : {"pick_open_zorv_path", "pick_save_zorv_path"}) {
    for (const auto& r : rows) {
      // Without this, requests[0] would still be the panel of an earlier row.
      platform->requests.clear();
      auto a = invoke(router, command, {{"defaultDir", r.dir}});
      // An unusable start folder is no error: the panel is still shown, just without one.
      EXPECT_TRUE(a.ok) << a.text;
      ASSERT_EQ(platform->requests.size(), 1u);
      EXPECT_EQ(platform->requests[0].start_dir, r.expected) << command << " " << r.dir.dump();
    }
  }
}

TEST_F(ProjectPickers, CancelAndMissingArguments) {
  platform->answer = std::nullopt;
  // No keys, no argument object and explicit nulls must all come to the same request.
  for (const std::string args : {"{}", "null", R"({"defaultName":null,"defaultDir":null})"}) {
    for (const char* command : {"pick_open_zorv_path", "pick_save_zorv_path"}) {
      auto a = test::dispatch(router, command, args).get();
      EXPECT_TRUE(a.ok) << a.text;
      EXPECT_EQ(a.text, "null");
    }
  }
  for (const auto& r : platform->requests) {
    EXPECT_EQ(r.start_dir, std::nullopt);
    EXPECT_EQ(r.proposed_name, std::nullopt);
  }
}

TEST_F(ProjectPickers, PathsThatAreNotUtf8) {
  struct Row {
    std::string path, expected;
  } rows[] = {
      {"/tmp/caf\xC3\xA9.zorv", "/tmp/caf\xC3\xA9.zorv"},
      {"/tmp/caf\xE9.zorv", "/tmp/caf\xEF\xBF\xBD.zorv"},
      {"/tmp/\xE2\x82.zorv", "/tmp/\xEF\xBF\xBD.zorv"},              // one sequence cut short: one mark
      {"/tmp/\xFF\xFE.zorv", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.zorv"},  // two bad bytes: two marks
      {"/tmp/\xED\xA0\x80", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/tmp/end\xF0\x9F\x98", "/tmp/end\xEF\xBF\xBD"},
  };
  // Each broken sequence is marked once for the longest part that could have begun a character. E2
  // 82 starts a three-byte one, so it gets one mark, as does F0 9F 98, three bytes of four. In ED
  // A0 80 the A0 may not follow ED, so no two bytes belong together and each gets its own mark,
  // three in all.
  for (const auto& r : rows) {
    platform->answer = r.path;
    auto a = invoke(router, "pick_open_zorv_path", ordered_json::object());
    ASSERT_TRUE(a.ok) << a.text;
    // The answer is compared after JSON decoding, so the check does not depend on how the text was
    // escaped.
    EXPECT_EQ(a.json().get<std::string>(), r.expected);
  }
}

}  // namespace
}  // namespace bx

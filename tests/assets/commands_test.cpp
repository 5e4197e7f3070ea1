// The asset commands called by name, as the pages call them.
#include <gtest/gtest.h>

#include "../support/platform.h"
#include "common/json.h"
#include "support.h"

namespace bx {
namespace {

using test::call;

// Unlike literals, these payloads are built from the temporary folder's path while the test runs,
// so the row owns its strings.
struct Case {
  const char* name;
  std::string payload;
  bool ok;
  std::string answer;
};

TEST(AssetCommands, ArgumentsAndErrors) {
  test::AssetDir t;
  test::write_file(t / "art/photo.png", test::png_bytes(3, 2));
  test::write_file(t / "art/notes.txt", "x");
  auto& router = test::asset_router();
  const std::string art = t / "art";
  const Case cases[] = {
      {"scan_asset_folder", R"({"rootDir":""})", false, "Selected path is not a directory"},
      {"scan_asset_folder", R"({"rootDir":")" + (t / "art/photo.png").string() + "\"}", false,
       "Selected path is not a directory"},
      {"read_asset_full", R"({"absPath":")" + (t / "nope.png").string() + "\"}", false,
       "Failed reading asset: No such file or directory"},
      {"start_asset_watcher", R"({"rootDir":")" + (t / "nope").string() + "\"}", false,
       "Asset root directory does not exist"},
      {"start_asset_watcher", R"({"rootDir":")" + art + "\"}", true, "null"},
      {"stop_asset_watcher", "{}", true, "null"},
      {"stop_asset_watcher", "{}", true, "null"},
      {"resolve_asset_folder_path", R"({"rawPath":")" + art + "\"}", true, json::quoted(art)},
      {"resolve_asset_folder_path", R"({"rawPath":")" + art + "/photo.png\"}", true, json::quoted(art)},
      {"resolve_asset_folder_path", R"({"rawPath":")" + art + "/notes.txt\"}", true, "null"},
      {"resolve_asset_folder_path", R"({"rawPath":")" + art + "/gone.png\"}", true, "null"},
  };
  // The rows run in order on one router, and the watcher rows rely on it: a start that fails, a
  // start that works, then two stops. The second stop finds nothing running and still answers
  // null. The resolve rows turn a folder into itself and an image into its folder; a text file or
  // a missing image gives null and not an error.
  for (const auto& c : cases) {
    const auto d = call(router, c.name, c.payload);
    ASSERT_TRUE(d.handled) << c.name;
    EXPECT_EQ(d.answer.answers, 1) << c.name;
    EXPECT_EQ(d.answer.ok, c.ok) << c.name << " " << c.payload;
    EXPECT_EQ(d.answer.text, c.answer) << c.name << " " << c.payload;
  }

  // Successful task answers, extra keys ignored.
  const auto scan = call(router, "scan_asset_folder", R"({"rootDir":")" + art + R"(","extra":1})");
  ASSERT_TRUE(scan.answer.ok) << scan.answer.text;
  const auto list = nlohmann::json::parse(scan.answer.text);
  // The folder also holds notes.txt, so a single entry shows that files other than images are left
  // out. Its relPath starts at the scanned folder, without "art/".
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["relPath"], "photo.png");
  const auto full = call(router, "read_asset_full", R"({"absPath":")" + art + R"(/photo.png"})");
  ASSERT_TRUE(full.answer.ok);
  const auto j = nlohmann::json::parse(full.answer.text);
  EXPECT_EQ(j["naturalWidth"], 3);
  EXPECT_EQ(j["naturalHeight"], 2);
}

TEST(AssetCommands, PickAssetFolder) {
  auto& router = test::asset_router();
  // The chosen path ends in the byte 0xff, which is not UTF-8 and cannot stand in a JSON string.
  // The answer has the replacement character, bytes ef bf bd, in its place.
  auto chosen = std::make_shared<test::FakePlatform>("/home/me/art\xff");
  fw::install_platform(chosen);
  auto d = call(router, "pick_asset_folder", "{}");
  EXPECT_TRUE(d.answer.ok);
  EXPECT_EQ(d.answer.text, "\"/home/me/art\xef\xbf\xbd\"");
  ASSERT_EQ(chosen->requests.size(), 1u);
  const auto& r = chosen->requests[0];
  EXPECT_EQ(r.kind, fw::FileDialogRequest::Kind::choose_folder);
  EXPECT_TRUE(r.filters.empty());
  EXPECT_FALSE(r.start_dir);
  EXPECT_FALSE(r.proposed_name);

  // An empty optional plays the user closing the panel, which is a successful call with a null
  // answer.
  fw::install_platform(std::make_shared<test::FakePlatform>(std::nullopt));
  d = call(router, "pick_asset_folder", "{}");
  EXPECT_TRUE(d.answer.ok);
  EXPECT_EQ(d.answer.text, "null");  // cancelled

  // No window system: a failure, not a cancel (the router words it).
  fw::install_platform(nullptr);
  // This router lets the exception out to the caller, so the test sees its type and not a worded
  // answer.
  EXPECT_THROW(call(router, "pick_asset_folder", "{}"), fw::DialogUnavailable);
}

}  // namespace
}  // namespace bx

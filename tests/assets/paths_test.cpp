/*
 * Checks three helpers for asset files: telling an image by its name, turning a file time into
 * milliseconds, and placing a path under the asset root. The first two run over tables of
 * literals. The last is tried on literal paths, where removing the root's prefix is enough, and
 * then on a real folder reached through a link, where the two spellings agree only once resolved
 * on disk.
 */
#include "asset_manager/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace bx::assets {
namespace {

TEST(IsSupportedImage, ByTheExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    bool image;
  } cases[] = {
      {"photo.JPG", true},  {"scan.Webp", true}, {"page.bmp", true},   {"a.tar.Png", true},  {"x.jpeg", true},
      {"A.PNG", true},      {"d/e/f.png", true}, {".png", false},      {"notes.txt", false}, {"x.", false},
      {"..", false},        {"/", false},        {"", false},          {"png", false},       {"a.gif", false},
      {"a.png.bak", false}, {"sub/.bmp", false}, {"x.p\xffng", false},
  };
  // Case is ignored and only the last extension counts, so a.tar.Png is an image and a.png.bak is
  // not. A name that is nothing but a dot and letters, such as .png, has no extension at all.
  for (const auto& c : cases) EXPECT_EQ(is_supported_image(c.path), c.image) << c.path;
}

TEST(MtimeMillis, WholeMillisecondsFromTheEpoch) {
  struct Case {
    int64_t sec;
    long nsec;
    uint64_t ms;
  } cases[] = {
      {0, 0, 0},
      {1, 999'999'999, 1999},
      {1'700'000'000, 123'456'789, 1'700'000'000'123ull},
      {-1, 500'000'000, 0},  // before 1970
      {-86400 * 365, 0, 0},
      {INT64_MAX, 0, 0},  // not representable in milliseconds
  };
  // The nanoseconds are cut, not rounded: 1 s and 999,999,999 ns is 1000 + 999 = 1999. Times the
  // result cannot express become 0 and do not wrap.
  for (const auto& c : cases) EXPECT_EQ(mtime_millis(timespec{static_cast<time_t>(c.sec), c.nsec}), c.ms) << c.sec;
}

TEST(RelativeAssetPath, PlainPrefix) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> rel;
  } cases[] = {
      {"/r", "/r/a.png", "a.png"},       {"/r/", "/r//sub/./b.png", "sub/b.png"},    {"/r", "/r", ""},
      {"r", "r/x/y.png", "x/y.png"},     {"/r", "/r/e\xcc\x81.png", "\xc3\xa9.png"},  // NFC
      {"/r", "/r/\xff/a.png", "a.png"},  // a component that is not UTF-8 is left out
      {"/r", "/r/../x.png", "../x.png"},
  };
  // The root itself gives an empty string, which is different from no result. Doubled slashes and
  // "." vanish, ".." stays, and an e followed by a combining accent is joined into one character.
  for (const auto& c : cases) EXPECT_EQ(relative_asset_path(c.root, c.path), c.rel) << c.root << " " << c.path;
}

TEST(RelativeAssetPath, CanonicalRetryForLinksAndVanishedFiles) {
  test::AssetDir t;
  const std::string real = t / "real";
  std::filesystem::create_directories(real + "/sub");
  test::write_file(real + "/sub/a.png", test::png_bytes(2, 2));
  const std::string link = t / "link";
  std::filesystem::create_directory_symlink(real, link);

  // Root through a link, path as the real folder reports it.
  EXPECT_EQ(relative_asset_path(link, real + "/sub/a.png"), "sub/a.png");
  // The link may be on either side: here the root is the real folder and the path goes through the
  // link.
  EXPECT_EQ(relative_asset_path(real, link + "/sub/a.png"), "sub/a.png");
  // A file that is gone is placed through its folder.
  EXPECT_EQ(relative_asset_path(link, real + "/sub/gone.png"), "sub/gone.png");
  // Outside the root, a missing root, a missing folder: none.
  EXPECT_EQ(relative_asset_path(real + "/sub", (t / "elsewhere.png").string()), std::nullopt);
  EXPECT_EQ(relative_asset_path((t / "nope").string(), real + "/sub/a.png"), std::nullopt);
  // The parent folder is missing too, so unlike gone.png above there is nothing left to resolve
  // the path through.
  EXPECT_EQ(relative_asset_path(link, real + "/missing/x.png"), std::nullopt);
}

}  // namespace
}  // namespace bx::assets

// The cache folder is private and never written through links; damaged
// entries are made again; a missing cache only costs time.
#include <gtest/gtest.h>

#include <filesystem>

#include "../imaging/fixtures.h"
#include "asset_manager/paths.h"
#include "asset_manager/scan.h"
#include "asset_manager/thumbnail.h"
#include "common/text.h"
#include "support.h"

namespace bx::assets {
namespace {

namespace fs = std::filesystem;
using test::AssetDir;

// A picture on disk together with the two values its cache entry depends on, so that a test can
// find or damage that entry directly.
struct Image {
  std::string path;
  uint64_t mtime;
  std::string cache_name;
};

// The time is read back from the disk, so the cache name is the one that belongs to the file as
// written. A picture of 300 × 100 is wider than 240, so its thumbnail is really scaled.
Image make_image(const AssetDir& t, const std::string& rel = "root/pic.png", uint8_t shade = 90) {
  const std::string path = t / rel;
  test::write_file(path, test::png_bytes(300, 100, shade));
  struct stat st;
  ::stat(path.c_str(), &st);
  const uint64_t mtime = mtime_millis(st.st_mtim);
  return {path, mtime, thumbnail_cache_name(path, mtime)};
}

// The size is that of make_image's picture: 100 × 240 / 300 = 80. Decoding the bytes in full also
// catches an entry that has a good header but broken content.
void expect_webp_thumbnail(const std::string& url) {
  const auto d = test::parse_data_url(url);
  EXPECT_EQ(d.mime, "image/webp");
  const img::Image im = img::decode(d.bytes, img::Format::webp);
  EXPECT_EQ(im.width, 240u);
  EXPECT_EQ(im.height, 80u);
}

TEST(ThumbCache, FolderIsCreatedPrivate) {
  AssetDir t;
  // With the mask at zero, the system takes no permission bits away, so the modes checked below
  // come from the cache code itself.
  const mode_t old = ::umask(0);
  const Image im = make_image(t);
  expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::lstat(t.cache_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(t.cache_dir() + "/" + im.cache_name));
  struct stat fst;
  ::stat((t.cache_dir() + "/" + im.cache_name).c_str(), &fst);
  // Nobody but the owner may have rights on the entry; which rights the owner has is left open.
  EXPECT_EQ(fst.st_mode & 077, 0u);
}

// A cache folder that already exists, belongs to this user and is open to all is tightened to 0700
// and not refused.
TEST(ThumbCache, OwnOpenFolderIsMadePrivate) {
  AssetDir t;
  fs::create_directories(t.cache_dir());
  ::chmod(t.cache_dir().c_str(), 0777);
  const Image im = make_image(t);
  thumbnail_data_url(im.path, im.mtime);
  struct stat st;
  ::stat(t.cache_dir().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A link in the folder's place counts as no cache: the thumbnail is still made, but nothing may
// appear in the folder the link leads to.
TEST(ThumbCache, LinkedFolderIsNotUsed) {
  AssetDir t;
  fs::create_directories(t / "elsewhere");
  fs::create_directory_symlink(t / "elsewhere", t.cache_dir());
  const Image im = make_image(t);
  expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
  EXPECT_TRUE(test::list_dir(t / "elsewhere").empty());
  EXPECT_FALSE(ThumbCache::open().usable());
}

TEST(ThumbCache, ForeignFolderIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  AssetDir t;
  fs::create_directories(t.cache_dir());
  // Handing a folder to another user needs the superuser, hence the skip above. The superuser
  // could still write into it, so it stays empty only because the cache checks the owner.
  ASSERT_EQ(::chown(t.cache_dir().c_str(), 65534, 65534), 0);
  const Image im = make_image(t);
  expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
  EXPECT_TRUE(test::list_dir(t.cache_dir()).empty());
}

TEST(ThumbCache, DamagedEntriesAreMadeAgain) {
  AssetDir t;
  const Image im = make_image(t);
  const std::string entry = t.cache_dir() + "/" + im.cache_name;
  expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
  // The reference for all cases: an entry made again must have the same bytes, which relies on the
  // encoder giving equal output for equal input.
  const auto good = test::read_bytes(entry);
  ASSERT_FALSE(good.empty());

  const std::vector<std::vector<uint8_t>> damaged = {
      {},  // empty: a full disk
      std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),  // cut short
      std::vector<uint8_t>(good.size(), 0x5a),                                                          // garbage
      test::png_bytes(4, 4),                                                                            // not WebP
      bx::test::fixture("lossy.webp"),  // WebP, but not ours
      [&] {                             // one byte too many: the lengths no longer match
        auto b = good;
        b.push_back(0);
        return b;
      }(),
  };
  // Each kind of damage overwrites the entry in place. The call must notice it, serve a proper
  // thumbnail and put the good bytes back, so the next case starts from a full cache.
  for (const auto& bytes : damaged) {
    test::write_file(entry, bytes);
    expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
    EXPECT_EQ(test::read_bytes(entry), good);
  }
  // An entry in good order is served as it is, without opening the image.
  fs::remove(im.path);
  // The time is passed in, so the cache name can be worked out although the picture is gone. Any
  // attempt to open it would now throw.
  EXPECT_EQ(test::parse_data_url(thumbnail_data_url(im.path, im.mtime)).bytes, good);
}

TEST(ThumbCache, EntriesAreNeverReadOrWrittenThroughLinks) {
  AssetDir t;
  const Image im = make_image(t);
  fs::create_directories(t.cache_dir());
  ::chmod(t.cache_dir().c_str(), 0700);
  // A link in the entry's place pointing at a valid thumbnail of another picture.
  const Image other = make_image(t, "root/other.png", 30);
  test::write_file(t / "victim.webp", test::parse_data_url(thumbnail_data_url(other.path, other.mtime)).bytes);
  // The shade of 30 makes this thumbnail differ from that of the picture under test, so bytes
  // served through the link would show.
  const auto victim_before = test::read_bytes(t / "victim.webp");
  fs::create_symlink(t / "victim.webp", t.cache_dir() + "/" + im.cache_name);

  const std::string url = thumbnail_data_url(im.path, im.mtime);
  EXPECT_NE(test::parse_data_url(url).bytes, victim_before);      // not served from the link's target
  EXPECT_EQ(test::read_bytes(t / "victim.webp"), victim_before);  // nor written through it
  // The entry has taken the link's place as a regular file, and the link's target was left alone.
  EXPECT_FALSE(fs::is_symlink(t.cache_dir() + "/" + im.cache_name));
  EXPECT_TRUE(fs::is_regular_file(t.cache_dir() + "/" + im.cache_name));
}

TEST(ThumbCache, NoCacheFolderStillGivesThumbnails) {
  AssetDir t;
  test::write_file(t / "tmp/brindlex-thumb-cache", "a file where the folder should be");
  const Image im = make_image(t);
  expect_webp_thumbnail(thumbnail_data_url(im.path, im.mtime));
  // The scan must get by without a cache too; losing the entry here would turn a cache problem
  // into a missing picture.
  const auto entries = run_asset_scan(t / "root");
  ASSERT_EQ(entries.size(), 1u);
  expect_webp_thumbnail(entries[0].thumb_data_url);
}

TEST(ThumbCache, MissingParentsAreCreated) {
  AssetDir t;
  // Three levels that do not exist yet. The destructor of AssetDir puts back the value from before
  // the test, so this change does not leak out. The check below spells the path out because
  // cache_dir() still names the first folder.
  setenv("TMPDIR", (t / "tmp/not/yet/there").c_str(), 1);
  const Image im = make_image(t);
  thumbnail_data_url(im.path, im.mtime);
  EXPECT_TRUE(fs::exists(t / "tmp/not/yet/there/brindlex-thumb-cache" / im.cache_name));
}

TEST(ThumbCache, CacheNameUsesThePathText) {
  // Invalid UTF-8 in the path is replaced before hashing, as for absPath.
  EXPECT_EQ(thumbnail_cache_name("/r/\xff.png", 5), thumbnail_cache_name("/r/\xef\xbf\xbd.png", 5));
  EXPECT_NE(thumbnail_cache_name("/r/a.png", 5), thumbnail_cache_name("/r/a.png", 6));
  // An empty path and a time of 0 are valid input; the length is fixed at 64 hex digits plus the
  // ending, whatever goes in.
  EXPECT_EQ(thumbnail_cache_name("", 0).size(), 69u);
}

TEST(ThumbnailDataUrl, FailureTexts) {
  AssetDir t;
  auto text_of = [](const std::string& path) {
    try {
      // Nothing is cached for these paths, so the time of 1 has no effect and the call has to open
      // the picture.
      thumbnail_data_url(path, 1);
    } catch (const AssetError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(text_of(t / "missing.png"), "Failed opening image: No such file or directory");
  test::write_file(t / "png_named.jpg", test::png_bytes(3, 3));
  // Searching backwards from position 0 tests for a prefix. Only the start is fixed here; the rest
  // depends on what the decoder reports. The bytes are a valid PNG, so the failure shows that the
  // extension picks the decoder.
  EXPECT_EQ(text_of(t / "png_named.jpg").rfind("Failed opening image: ", 0), 0u);
  test::write_file(t / "empty.webp", "");
  EXPECT_EQ(text_of(t / "empty.webp").rfind("Failed opening image: ", 0), 0u);
}

}  // namespace
}  // namespace bx::assets

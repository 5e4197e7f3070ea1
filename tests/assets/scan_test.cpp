/*
 * Runs folder scans on real files and checks the list that comes back: which files are in it,
 * their order, the fields of each entry and the thumbnails. Each test builds a tree in an
 * AssetDir, whose TMPDIR gives it a thumbnail cache of its own, then calls run_asset_scan and
 * compares the entries or their JSON. Tests that look into the cache find its files by a name
 * worked out here from the entry's absolute path and time. Several scan twice, so that the second
 * run meets a filled cache, a changed time or a different worker setting.
 */
#include "asset_manager/scan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "../imaging/fixtures.h"
#include "asset_manager/commands.h"
#include "asset_manager/thumbnail.h"
#include "asset_manager/walk.h"
#include "support.h"

namespace bx::assets {
namespace {

namespace fs = std::filesystem;
using test::AssetDir;

// Keeps the order of the scan, so comparing the result with a list checks the sorting as well as
// the contents.
std::vector<std::string> rel_paths(const std::vector<AssetEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.rel_path);
  return out;
}

// The pointer leads into the caller's vector, so it holds only while that vector lives unchanged.
// Null means no entry has this path.
const AssetEntry* find(const std::vector<AssetEntry>& entries, const std::string& rel) {
  for (const auto& e : entries)
    if (e.rel_path == rel) return &e;
  return nullptr;
}

// The cache name computed here on its own: SHA-256 over the path text and
// the time as 8 little-endian bytes.
std::string expected_cache_name(const std::string& path, uint64_t mtime) {
  // The lowest byte goes first: a time of 258, which is 0x0102, adds the bytes 02 01 and then six
  // zeros. The 32-byte digest gives 64 hex digits, and the ending makes 69 characters.
  std::string input = path;
  for (int k = 0; k < 8; ++k) input += static_cast<char>((mtime >> (8 * k)) & 0xff);
  unsigned char md[32];
  unsigned int len = 0;
  EVP_Digest(input.data(), input.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned char b : md) hex += fmt::format("{:02x}", b);
  return hex + ".webp";
}

TEST(Scan, RootMustBeAFolder) {
  AssetDir t;
  test::write_file(t / "file.png", "x");
  for (const std::string& root : {std::string(), (t / "file.png").string(), (t / "missing").string()}) {
    try {
      run_asset_scan(root);
      // Reached only if the scan did not throw; the root is printed to tell the three cases apart.
      ADD_FAILURE() << root;
    } catch (const AssetError& e) {
      EXPECT_STREQ(e.what(), "Selected path is not a directory");
    }
  }
  // A failed scan leaves no cache behind.
  EXPECT_FALSE(fs::exists(t.cache_dir()));
  // This scan succeeds, so it has to come after the check that no cache folder exists.
  EXPECT_TRUE(run_asset_scan(t.path()).empty());  // nothing but an undecodable file
  EXPECT_EQ(asset_entries_json({}), "[]");
}

TEST(Scan, ListsImagesByNameInByteOrder) {
  AssetDir t;
  const std::string r = t / "root";
  // The names are out of order on purpose. In byte order B (0x42) comes before a (0x61), and a.png
  // before a/b.png because the dot (0x2e) is one below the slash (0x2f). A folder called dir.png
  // is walked like any other.
  for (const char* name : {"photo.JPG", "scan.Webp", "page.bmp", "B.png", "a.png", "a/b.png", "dir.png/in.png"}) {
    const auto format = img::format_from_extension(name);
    std::vector<uint8_t> bytes;
    const img::Image im = test::solid_image(3, 2);
    // Each file gets content that fits its extension, since a mismatch would drop it from the
    // list. The format is dereferenced unchecked, so a name added above must have an extension the
    // imaging code knows.
    switch (*format) {
      case img::Format::png:
        bytes = img::encode_png(im);
        break;
      case img::Format::jpeg:
        bytes = img::encode_jpeg(im, 90);
        break;
      case img::Format::webp:
        bytes = img::encode_webp_lossless(im);
        break;
      case img::Format::bmp:
        bytes = test::fixture("rgb_24bit.bmp");
        break;
    }
    test::write_file(r + "/" + name, bytes);
  }
  // All four hold a valid PNG, so it is the name alone that keeps them out: nothing before the
  // dot, a foreign extension, an empty one, or none at all.
  for (const char* name : {".png", "notes.txt", "x.", "png"}) test::write_file(r + "/" + name, test::png_bytes(2, 2));
  // Right extension, wrong content: left out without a word.
  test::write_file(r + "/fake.jpg", test::fixture("png_named.jpg"));
  test::write_file(r + "/broken.webp", "not an image");

  const auto entries = run_asset_scan(r);
  EXPECT_EQ(rel_paths(entries), (std::vector<std::string>{"B.png", "a.png", "a/b.png", "dir.png/in.png", "page.bmp",
                                                          "photo.JPG", "scan.Webp"}));
}

TEST(Scan, EntryRecordAndJson) {
  AssetDir t;
  const std::string r = t / "root";
  test::write_file(r + "/sub/deep/pic.png", test::png_bytes(30, 20));
  test::set_mtime(r + "/sub/deep/pic.png", 1'700'000'000, 987'654'321);
  test::write_file(r + "/e\xcc\x81t\xc3\xa9.png", test::png_bytes(4, 4));  // decomposed é, then composed
  test::write_file(r + "/\xff.png", test::png_bytes(4, 4));                // not UTF-8
  test::write_file(r + "/old.png", test::png_bytes(4, 4));
  test::set_mtime(r + "/old.png", -86400 * 400);  // 1968

  const auto entries = run_asset_scan(r);
  ASSERT_EQ(entries.size(), 4u);
  const AssetEntry* pic = find(entries, "sub/deep/pic.png");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->abs_path, r + "/sub/deep/pic.png");
  EXPECT_EQ(pic->name, "pic.png");
  EXPECT_EQ(pic->folder, "sub/deep");
  // The nanoseconds are cut to whole milliseconds: 987,654,321 ns counts as 987 ms, not 988.
  EXPECT_EQ(pic->mtime_ms, 1'700'000'000'987ull);
  EXPECT_EQ(pic->size_bytes, fs::file_size(r + "/sub/deep/pic.png"));
  EXPECT_EQ(test::thumb_size(pic->thumb_data_url), (img::Size{30, 20}));

  // The relative path and the name are put into composed form, so the entry is looked up by the
  // composed spelling although the file was written with a decomposed first letter. The absolute
  // path keeps the bytes on disk, because a file system that compares bytes would not find the
  // composed spelling.
  const AssetEntry* nfc_entry = find(entries, "\xc3\xa9t\xc3\xa9.png");
  ASSERT_TRUE(nfc_entry);
  EXPECT_EQ(nfc_entry->name, "\xc3\xa9t\xc3\xa9.png");
  EXPECT_EQ(nfc_entry->abs_path, r + "/e\xcc\x81t\xc3\xa9.png");  // as walked
  EXPECT_EQ(nfc_entry->folder, "");

  // A component that is not UTF-8 is left out of the relative path, which here leaves nothing, and
  // the name falls back to a fixed word. In the absolute path the bad byte becomes U+FFFD, the
  // three bytes ef bf bd.
  const AssetEntry* bad = find(entries, "");  // its only component is not text
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->name, "image");
  EXPECT_EQ(bad->abs_path, r + "/\xef\xbf\xbd.png");

  // A time before 1970 is negative and is reported as 0 instead of wrapping round to a huge
  // unsigned number.
  EXPECT_EQ(find(entries, "old.png")->mtime_ms, 0u);

  // The command's JSON: seven keys in order, nothing else.
  const auto json = nlohmann::ordered_json::parse(asset_entries_json(entries));
  ASSERT_EQ(json.size(), 4u);
  std::vector<std::string> keys;
  for (auto it = json[0].begin(); it != json[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"relPath", "absPath", "name", "folder", "mtimeMs", "sizeBytes", "thumbDataUrl"}));
  const auto& j = json[2];  // "", "old.png", "sub/…", then "été.png" (0xc3 sorts last)
  EXPECT_EQ(j["relPath"], "sub/deep/pic.png");
  EXPECT_EQ(j["mtimeMs"].get<uint64_t>(), 1'700'000'000'987ull);
  EXPECT_EQ(j["thumbDataUrl"], pic->thumb_data_url);
}

// Widths above 240 shrink to 240 and the height follows, rounded but at least 1. For 1000 × 6 the
// height is 1.44, so 1, and the width is worked out again from it: 1000 / 6 = 166.67, so 167. For
// 4801 × 1 that second step would give 4801, and the limit of 240 holds.
TEST(Scan, ThumbnailSizeRule) {
  struct Case {
    uint32_t w, h;
    uint32_t tw, th;
    const char* mime;
    bool cached;
  } cases[] = {
      {200, 10, 200, 10, "image/webp", true},  // at its own size
      {240, 3, 240, 3, "image/webp", true},
      {1000, 333, 240, 80, "image/webp", true},  // 79.92 rounds up
      {4801, 1, 240, 1, "image/webp", true},
      {1000, 6, 167, 1, "image/webp", true},     // H rounds down to 1, the width follows
      {2, 17000, 2, 17000, "image/png", false},  // taller than WebP allows: PNG, not cached
  };
  // A strip 800 × 60000 would need a 240 × 18000 thumbnail, also past WebP's side limit.
  EXPECT_EQ(thumbnail_size({800, 60000}), (img::Size{240, 18000}));
  // One pixel over the limit: the height of 0.996 rounds to 1, and the width is held at 240.
  EXPECT_EQ(thumbnail_size({241, 1}), (img::Size{240, 1}));
  AssetDir t;
  for (const auto& c : cases) {
    // The size is the file's name, which is how the loop below finds the entry for each case
    // again.
    const std::string path = t / fmt::format("img/{}x{}.png", c.w, c.h);
    test::write_file(path, test::png_bytes(c.w, c.h));
    EXPECT_EQ(thumbnail_size({c.w, c.h}), (img::Size{c.tw, c.th})) << c.w << "x" << c.h;
  }
  for (int pass = 0; pass < 2; ++pass) {  // the second pass serves the cached ones
    const auto entries = run_asset_scan(t / "img");
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases) {
      const AssetEntry* e = find(entries, fmt::format("{}x{}.png", c.w, c.h));
      ASSERT_TRUE(e);
      const auto url = test::parse_data_url(e->thumb_data_url);
      EXPECT_EQ(url.mime, c.mime) << e->rel_path;
      EXPECT_EQ(test::thumb_size(e->thumb_data_url), (img::Size{c.tw, c.th})) << e->rel_path;
      // Built from the entry's own fields, so this also ties the cache key to the absolute path
      // and time that the scan reports.
      const std::string cache_file = t.cache_dir() + "/" + expected_cache_name(e->abs_path, e->mtime_ms);
      EXPECT_EQ(fs::exists(cache_file), c.cached) << e->rel_path;
      if (c.cached) {
        EXPECT_EQ(test::read_bytes(cache_file), url.bytes);  // the bytes exactly as served
      }
    }
  }
  // Five of the six cases are cached, and the second pass added no further files.
  EXPECT_EQ(test::list_dir(t.cache_dir()).size(), 5u);
}

TEST(Scan, SixteenBitAndOtherVariantsGetWebpThumbnails) {
  AssetDir t;
  for (const char* f :
       {"rgba_16bit.png", "grey_16bit.png", "palette_trns.png", "cmyk.jpg", "animated.webp", "rle4.bmp"})
    test::write_file(t / (std::string("r/") + f), test::fixture(f));
  const auto entries = run_asset_scan(t / "r");
  ASSERT_EQ(entries.size(), 6u);
  for (const auto& e : entries) {
    const auto url = test::parse_data_url(e.thumb_data_url);
    EXPECT_EQ(url.mime, "image/webp") << e.rel_path;
    const img::Image thumb = img::decode(url.bytes, img::Format::webp);
    // The files lie directly in the scanned folder under their fixture names, so an entry's name
    // is enough to load the same fixture again.
    const img::Image full = img::decode(test::fixture(e.name), *img::format_from_extension(e.name));
    EXPECT_EQ(thumb.width, full.width);  // all narrower than 240: kept as they are
    EXPECT_EQ(thumb.height, full.height);
    EXPECT_TRUE(fs::exists(t.cache_dir() + "/" + expected_cache_name(e.abs_path, e.mtime_ms))) << e.rel_path;
  }
}

TEST(Scan, RescanUsesTheCacheAndATouchMakesOneFile) {
  AssetDir t;
  const std::string r = t / "root";
  // Each picture has its own shade, so a thumbnail served for the wrong file would change the
  // JSON.
  for (int k = 0; k < 6; ++k) test::write_file(r + fmt::format("/p{}.png", k), test::png_bytes(300, 200, 10 * k));
  const std::string first = asset_entries_json(run_asset_scan(r));
  const auto files = test::list_dir(t.cache_dir());
  EXPECT_EQ(files.size(), 6u);
  const std::string second = asset_entries_json(run_asset_scan(r));
  EXPECT_EQ(first, second);
  EXPECT_EQ(test::list_dir(t.cache_dir()), files);

  // The content stays the same, but the time is part of the cache name, so the next scan looks for
  // a file that does not exist yet and makes it.
  test::set_mtime(r + "/p3.png", 1'800'000'000);
  run_asset_scan(r);
  const auto after = test::list_dir(t.cache_dir());
  EXPECT_EQ(after.size(), 7u);  // the old file stays; nothing prunes the cache
  // 64 hex digits and the five characters of the ending make 69; a file left from an unfinished
  // write would stand out by its name.
  for (const auto& f : after) EXPECT_TRUE(f.size() == 69 && f.ends_with(".webp")) << f;  // no temporary left over
}

// The numbers in the names run down from 40 while the files are written, so the order of creation
// is not the sorted order. Widths from 260 to 299 are all above 240, so each picture really has to
// be scaled.
TEST(Scan, ParallelThumbnailsGiveTheSameList) {
  AssetDir t;
  const std::string r = t / "root";
  for (int k = 0; k < 40; ++k)
    test::write_file(r + fmt::format("/d{}/i{:02}.png", k % 3, 40 - k),
                     test::png_bytes(260 + k, 40, static_cast<uint8_t>(k)));
  // A picture that fails in the middle of the work must drop out without shifting or losing its
  // neighbours; the count at the end stays at 40.
  test::write_file(r + "/d1/bad.png", "broken");
  const std::string parallel = asset_entries_json(run_asset_scan(r, 0));
  // Without this the second scan could take its thumbnails from the cache, and the comparison
  // would say nothing about making them.
  fs::remove_all(t.cache_dir());
  const std::string serial = asset_entries_json(run_asset_scan(r, 1));
  EXPECT_EQ(parallel, serial);
  EXPECT_EQ(nlohmann::json::parse(parallel).size(), 40u);
}

TEST(Scan, FollowsLinksWithoutLooping) {
  AssetDir t;
  const std::string r = t / "root";
  test::write_file(r + "/a.png", test::png_bytes(2, 2));
  test::write_file(r + "/sub/b.png", test::png_bytes(2, 2));
  test::write_file(t / "outside/c.png", test::png_bytes(2, 2));
  fs::create_directory_symlink(t / "outside", r + "/linked");
  // Following this link would lead back into the root again and again. The expected list has no
  // path through it, so the walk must notice that it is already inside that folder.
  fs::create_directory_symlink(r, r + "/sub/up");  // back to an ancestor
  fs::create_symlink(r + "/a.png", r + "/alias.png");
  fs::create_symlink(t / "nowhere.png", r + "/dangling.png");
  fs::create_directory_symlink(r + "/loop2", r + "/loop1");  // a link cycle
  fs::create_directory_symlink(r + "/loop1", r + "/loop2");

  // A linked file is an entry of its own beside its target, and a linked folder's files are listed
  // under the link's name. The dangling link and the two links that point at each other add
  // nothing and do not fail the scan.
  const std::vector<std::string> want = {"a.png", "alias.png", "linked/c.png", "sub/b.png"};
  EXPECT_EQ(rel_paths(run_asset_scan(r)), want);
  // A root that is itself a link is walked; paths stay under the link.
  fs::create_directory_symlink(r, t / "root-link");
  const auto via_link = run_asset_scan(t / "root-link");
  EXPECT_EQ(rel_paths(via_link), want);
  // The path starts with the link as given, not with the folder it leads to.
  EXPECT_EQ(via_link[0].abs_path, (t / "root-link/a.png").string());
}

// Counts the entries of Linux's /proc/self/fd. The handle used for the listing is counted too, but
// equally in each call, so it cancels out when two counts are compared.
size_t open_descriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(Scan, DeepTreesNeedNoMoreThanTenHandles) {
  AssetDir t;
  std::string dir = t / "root";
  // Each level holds one file of its own and one in a side folder, then the path goes one folder
  // deeper: 25 levels with two files each give 50.
  for (int depth = 0; depth < 25; ++depth) {
    test::write_file(dir + fmt::format("/f{}.png", depth), test::png_bytes(1, 1));
    test::write_file(dir + fmt::format("/side{}/s.png", depth), test::png_bytes(1, 1));
    dir += fmt::format("/d{}", depth);
  }
  // The walk down 25 folders holds at most ten of them open at any one time.
  const size_t before = open_descriptors();
  size_t most = before, files = 0;
  WalkOptions walk;
  // The callback runs while the walk is under way, so the count includes the folders it holds open
  // at that moment.
  walk.on_file = [&](const std::string&, const struct stat&) {
    ++files;
    most = std::max(most, open_descriptors());
  };
  walk_tree(t / "root", walk);
  EXPECT_EQ(files, 50u);
  // The maximum starts at the earlier count, so this unsigned difference cannot go below zero.
  EXPECT_LE(most - before, 10u);
  // Back to the starting count: the walk has closed all it opened.
  EXPECT_EQ(open_descriptors(), before);
  const auto entries = run_asset_scan(t / "root");
  EXPECT_EQ(entries.size(), 50u);
}

TEST(Scan, UnreadableFolderIsSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  AssetDir t;
  test::write_file(t / "root/ok.png", test::png_bytes(2, 2));
  test::write_file(t / "root/locked/no.png", test::png_bytes(2, 2));
  ::chmod((t / "root/locked").c_str(), 0);
  // The locked folder costs its own files and nothing more; the scan neither throws nor loses the
  // readable picture beside it.
  EXPECT_EQ(rel_paths(run_asset_scan(t / "root")), std::vector<std::string>{"ok.png"});
}

}  // namespace
}  // namespace bx::assets

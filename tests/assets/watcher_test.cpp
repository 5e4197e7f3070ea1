// The watcher on real files in a temporary folder. Waits are for events to
// arrive (with generous time-outs) plus one quiet spell to be sure nothing
// more comes; nothing here measures speed.
#include "asset_manager/watcher.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "../support/platform.h"
#include "asset_manager/commands.h"
#include "asset_manager/paths.h"
#include "asset_manager/thumbnail.h"
#include "framework/events.h"
#include "support.h"

namespace bx::assets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AssetDir;

// One event as the pages would get it; thumb is empty where the JSON has null.
struct Change {
  std::string kind, rel, abs;
  uint64_t mtime;
  std::optional<std::string> thumb;
};

// Stands in for the platform and collects the events. They come in on the watcher's thread while
// the test waits on its own, so the mutex guards each access to the list.
class RecordingSink : public test::FakePlatform {
 public:
  void emit(std::string_view target, std::string_view event, std::string payload) override {
    std::lock_guard lock(m_);
    EXPECT_TRUE(target.empty());  // to every page
    EXPECT_EQ(event, "brindlex://asset-changed");
    const auto j = nlohmann::ordered_json::parse(payload);
    std::vector<std::string> keys;
    // The names and the order of the keys are what the pages receive, so both are checked on each
    // event, whichever test is running.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "relPath", "absPath", "mtimeMs", "thumbDataUrl"}));
    Change c{j["kind"], j["relPath"], j["absPath"], j["mtimeMs"], std::nullopt};
    if (!j["thumbDataUrl"].is_null()) c.thumb = j["thumbDataUrl"].get<std::string>();
    changes_.push_back(std::move(c));
    cv_.notify_all();
  }
  // Waits until at least n changes arrived.
  bool wait_for(size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(m_);
    // The condition is tested under the lock before waiting, so changes that came in earlier count
    // as well. The result is false if the time runs out first.
    return cv_.wait_for(lock, timeout, [&] { return changes_.size() >= n; });
  }
  std::vector<Change> changes() {
    // Returns a copy, so a test can go through it without the lock while more events come in.
    std::lock_guard lock(m_);
    return changes_;
  }
  size_t count() {
    std::lock_guard lock(m_);
    return changes_.size();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Change> changes_;
};

// Long enough for a path's quiet time and one more cycle, with room to spare.
constexpr auto kQuietSpell = std::chrono::milliseconds(WATCH_DEBOUNCE_MS + 3 * WATCH_POLL_INTERVAL_MS);

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override { fw::install_platform(sink); }
  // The watcher is stopped first: while it runs it may still emit, and that needs the platform to
  // be installed.
  void TearDown() override {
    stop_running_watcher(state);
    fw::install_platform(nullptr);
  }
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  AssetWatcherState state;  // a state of the test's own
  AssetDir t;
};

// Started as the command starts it: each change reaches the pages as an event.
std::string error_of(AssetWatcherState& state, const std::string& root) {
  // An empty string means the watcher is running; otherwise it is the text of the error.
  try {
    start_asset_watcher(state, root, emit_asset_change);
  } catch (const AssetError& e) {
    return e.what();
  }
  return "";
}

TEST_F(Watcher, ReportsEachKindOnceAfterItsQuietTime) {
  const std::string r = t / "root";
  // The text file makes sub0 exist before the start, so both a folder known from the beginning and
  // folders added later are covered.
  for (const char* f : {"a.png", "b.png", "c.png", "d.png", "g.png", "sub0/keep.txt"})
    test::write_file(r + "/" + f, test::png_bytes(8, 8));
  test::write_file(t / "outside/moved/inner/m.png", test::png_bytes(8, 8));
  ASSERT_EQ(error_of(state, r), "");

  // Everything at once, each in its own file.
  std::thread writer([&] {
    // In place, several times within the quiet time: one "modified".
    for (int k = 0; k < 4; ++k) {
      // Each write comes about 60 ms after the one before, well under the quiet time of 380 ms, so
      // each one restarts the wait and the four are merged.
      test::write_file(r + "/a.png", test::png_bytes(8, 8, static_cast<uint8_t>(k)));
      std::this_thread::sleep_for(60ms);
    }
  });
  test::write_file(r + "/b.png.tmp", test::png_bytes(9, 9));  // an editor's save: new file renamed over
  fs::rename(r + "/b.png.tmp", r + "/b.png");
  fs::remove(r + "/c.png");
  fs::remove(r + "/d.png");  // deleted and made again well within 380 ms
  test::write_file(r + "/d.png", test::png_bytes(8, 8, 7));
  // A rename inside the root shows up as two changes: the old name is removed and the new one
  // created.
  fs::rename(r + "/g.png", r + "/h.png");
  test::write_file(r + "/new/deeper/e.png", test::png_bytes(8, 8));  // folders that did not exist
  fs::rename(t / "outside/moved", r + "/moved");                     // a folder moved in, image already inside
  test::write_file(r + "/sub0/f.png", test::png_bytes(8, 8));
  test::write_file(r + "/notes.txt", "not an image");
  test::write_file(r + "/.png", "only a dot");
  // The last writes to a.png must be done before waiting, or they could fall into the quiet spell
  // below.
  writer.join();

  const std::map<std::string, std::string> want = {
      {"a.png", "modified"},
      {"b.png", "created"},
      {"c.png", "removed"},
      {"d.png", "created"},
      {"g.png", "removed"},
      {"h.png", "created"},
      {"new/deeper/e.png", "created"},
      {"moved/inner/m.png", "created"},
      {"sub0/f.png", "created"},
  };
  ASSERT_TRUE(sink->wait_for(want.size())) << sink->count();
  std::this_thread::sleep_for(kQuietSpell);  // nothing more may come

  std::map<std::string, std::string> got;
  for (const Change& c : sink->changes()) {
    // The insertion fails if the path is already there, which is how a second report for the same
    // file is noticed.
    EXPECT_TRUE(got.emplace(c.rel, c.kind).second) << "reported twice: " << c.rel;
    EXPECT_EQ(c.abs, r + "/" + c.rel);
    if (c.kind == "removed") {
      // A removed file has no time and no picture left, so the event carries 0 and null.
      EXPECT_EQ(c.mtime, 0u) << c.rel;
      EXPECT_FALSE(c.thumb) << c.rel;
    } else {
      struct stat st;
      ASSERT_EQ(::stat(c.abs.c_str(), &st), 0);
      // The time in the event must be that of the file as it now lies on disk, not that of an
      // earlier write.
      EXPECT_EQ(c.mtime, mtime_millis(st.st_mtim)) << c.rel;
      ASSERT_TRUE(c.thumb) << c.rel;
      EXPECT_EQ(test::parse_data_url(*c.thumb).mime, "image/webp");
    }
  }
  EXPECT_EQ(got, want);
}

TEST_F(Watcher, SecondStartStopsTheFirstAndNothingLateArrives) {
  const std::string a = t / "a", b = t / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::create_directory_symlink(b, t / "b-link");
  ASSERT_EQ(error_of(state, a), "");

  // Many images falling due together keep the first watcher busy making
  // thumbnails; it is replaced in the middle of that.
  const auto big = test::png_bytes(1600, 1200);
  for (int k = 0; k < 120; ++k) test::write_file(a + fmt::format("/p{:03}.png", k), big);
  // One event shows that the first watcher has begun to report; the switch follows at once, with
  // most pictures presumably still to come.
  ASSERT_TRUE(sink->wait_for(1));
  ASSERT_EQ(error_of(state, t / "b-link"), "");  // a root given through a link
  // Counted after the second start has returned. From here on the first watcher must add nothing,
  // or the exact count below is off.
  const size_t at_switch = sink->count();
  // Proves that the switch really fell into the middle of the work; with all 120 reported, the
  // test would show nothing.
  EXPECT_LT(at_switch, 120u);

  // A start on a missing folder fails and leaves the running watcher alone.
  EXPECT_EQ(error_of(state, t / "missing"), "Asset root directory does not exist");
  // A plain file as the root gets the same text as a missing folder.
  EXPECT_EQ(error_of(state, a + "/p000.png"), "Asset root directory does not exist");

  test::write_file(a + "/late.png", test::png_bytes(4, 4));
  test::write_file(b + "/fresh.png", test::png_bytes(4, 4));
  // One more event is expected, for the file in the second folder; the one written to the first
  // folder just before has no watcher any more.
  ASSERT_TRUE(sink->wait_for(at_switch + 1));
  std::this_thread::sleep_for(kQuietSpell);
  const auto all = sink->changes();
  ASSERT_EQ(all.size(), at_switch + 1) << "events of the stopped watcher arrived after the switch";
  EXPECT_EQ(all.back().rel, "fresh.png");
  // Paths are reported under the link that was given as the root, as in the scan.
  EXPECT_EQ(all.back().abs, (t / "b-link/fresh.png").string());
  EXPECT_EQ(all.back().kind, "created");
  // Stopping twice is harmless.
  stop_running_watcher(state);
  stop_running_watcher(state);
}

TEST_F(Watcher, BurstOfFiveThousandCreationsIsReportedCompletely) {
  const std::string r = t / "root";
  fs::create_directories(r + "/sub");
  ASSERT_EQ(error_of(state, r), "");
  const auto bytes = test::png_bytes(2, 2);
  constexpr int kFiles = 5000;
  // Odd numbers go to the subfolder, even ones to the root by way of a "." in the path, which
  // gives 2500 files in each.
  for (int k = 0; k < kFiles; ++k) test::write_file(r + fmt::format("/{}/f{:04}.png", k % 2 ? "sub" : ".", k), bytes);
  ASSERT_TRUE(sink->wait_for(kFiles, 120s)) << sink->count();
  std::this_thread::sleep_for(kQuietSpell);
  std::set<std::string> seen;
  for (const Change& c : sink->changes()) {
    EXPECT_EQ(c.kind, "created");
    seen.insert(c.rel);
  }
  // The set shows that no file is missing, and the total in the next check shows that none came
  // twice.
  EXPECT_EQ(seen.size(), size_t{kFiles});
  EXPECT_EQ(sink->count(), size_t{kFiles});
}

TEST_F(Watcher, PendingPathsAreDroppedOnStop) {
  // A path still waiting out its quiet time when the watcher stops is
  // dropped, and nothing is reported afterwards.
  const std::string r = t / "root";
  fs::create_directories(r);
  ASSERT_EQ(error_of(state, r), "");
  test::write_file(r + "/x.png", test::png_bytes(2, 2));
  // Long enough for the event to be picked up, but short of the 380 ms after which it would be
  // reported.
  std::this_thread::sleep_for(100ms);  // well inside the path's quiet time
  stop_running_watcher(state);
  std::this_thread::sleep_for(kQuietSpell);
  EXPECT_EQ(sink->count(), 0u);
}

TEST(WatcherState, PoisonedLock) {
  AssetDir t;
  AssetWatcherState state;
  // The exception passes through to the caller and leaves the state marked as poisoned.
  EXPECT_THROW(state.with_slot([](auto&) { throw std::runtime_error("a holder failed"); }), std::runtime_error);
  EXPECT_EQ(error_of(state, t.path()), "Watcher lock poisoned");
  EXPECT_NO_THROW(stop_running_watcher(state));  // does nothing
  // On a poisoned state the callback's turn is refused with false, not with an exception; it is
  // the start that makes an error of it.
  EXPECT_FALSE(state.with_slot([](auto&) {}));
}

TEST(WatcherDebounce, MergesKindsPerPath) {
  const auto t0 = WatchClock::now();
  struct Case {
    // Events for one path in the order they arrive. A modification keeps an earlier "created" but
    // replaces "removed"; a creation or removal replaces what was there; a rename counts as
    // "created". Access and other events neither add a path nor change its kind.
    std::vector<WatchKind> events;
    std::optional<std::string> kind;
  } cases[] = {
      {{WatchKind::modify_data, WatchKind::modify_metadata, WatchKind::modify_data}, "modified"},
      {{WatchKind::create, WatchKind::modify_data, WatchKind::modify_metadata}, "created"},
      {{WatchKind::modify_data, WatchKind::create}, "created"},
      {{WatchKind::create, WatchKind::remove}, "removed"},
      {{WatchKind::remove, WatchKind::create}, "created"},
      {{WatchKind::remove, WatchKind::modify_data}, "modified"},
      {{WatchKind::rename}, "created"},
      {{WatchKind::rename, WatchKind::modify_other}, "created"},
      {{WatchKind::access, WatchKind::other}, std::nullopt},
      {{WatchKind::remove, WatchKind::access}, "removed"},
  };
  for (const auto& c : cases) {
    PendingMap pending;
    // Each event names three paths, but the text file and the name that is only a dot and an
    // extension are not images. So one path at most is pending.
    for (WatchKind k : c.events) note_event(pending, WatchEvent{k, {"/r/x.png", "/r/notes.txt", "/r/.png"}}, t0);
    EXPECT_EQ(pending.size(), c.kind ? 1u : 0u);
    if (c.kind) {
      EXPECT_EQ(pending.begin()->second.kind, *c.kind);
    }
  }
}

TEST(WatcherDebounce, EachEventRestartsThePathsQuietTime) {
  const auto t0 = WatchClock::now();
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  PendingMap pending;
  note_event(pending, WatchEvent{WatchKind::create, {"/r/a.png"}}, t0);
  note_event(pending, WatchEvent{WatchKind::modify_data, {"/r/b.png"}}, t0);
  // Restarts the wait for a.png, which is now due at 300 + 380 = 680 ms, while b.png stays due at
  // 380. The kind remains "created".
  note_event(pending, WatchEvent{WatchKind::modify_data, {"/r/a.png"}}, t0 + ms(300));
  EXPECT_TRUE(take_due(pending, t0 + ms(379)).empty());
  // A path is due at exactly 380 ms, not a millisecond earlier. Taking it also removes it from the
  // map, so it is handed out once.
  auto due = take_due(pending, t0 + ms(380));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], (std::pair<std::string, std::string>{"/r/b.png", "modified"}));
  EXPECT_TRUE(take_due(pending, t0 + ms(679)).empty());
  due = take_due(pending, t0 + ms(680));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], (std::pair<std::string, std::string>{"/r/a.png", "created"}));
  EXPECT_TRUE(pending.empty());
}

TEST(WatcherDebounce, KindAtFlushFollowsTheDisk) {
  AssetDir t;
  const std::string r = t / "root";
  test::write_file(r + "/here.png", test::png_bytes(4, 4));
  // A folder with an image's name: the path exists, yet it is no file and must be reported as
  // removed.
  fs::create_directories(r + "/dir.png");
  struct Case {
    const char* file;
    const char* stored;
    const char* reported;
  } cases[] = {
      {"here.png", "created", "created"}, {"here.png", "modified", "modified"}, {"here.png", "removed", "created"},
      {"gone.png", "created", "removed"}, {"gone.png", "modified", "removed"},  {"dir.png", "created", "removed"},
  };
  for (const auto& c : cases) {
    // The stored kind is only a first guess. A file that is gone turns into "removed" whatever was
    // stored, and one stored as "removed" that exists again turns into "created".
    const auto change = asset_change(r, r + "/" + c.file, c.stored);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, c.reported) << c.file << " " << c.stored;
    EXPECT_EQ(change->rel_path, c.file);
    // The thumbnail is missing exactly when the reported kind is "removed".
    EXPECT_EQ(!change->thumb_data_url, std::string(c.reported) == "removed");
  }
  EXPECT_FALSE(asset_change(r, t / "elsewhere/x.png", "created"));  // outside the root: dropped
}

TEST(ResolveAssetFolderPath, FolderOrTheImagesFolder) {
  AssetDir t;
  test::write_file(t / "art/photo.png", test::png_bytes(2, 2));
  test::write_file(t / "art/notes.txt", "x");
  fs::create_directory_symlink(t / "art", t / "art-link");
  struct Case {
    // What the caller passes in. A folder comes back letter for letter, with its trailing slash or
    // link kept; for an image file the answer is the part before the name, without the slashes
    // between them. Other files and missing paths give no folder.
    std::string raw;
    std::optional<std::string> folder;
  } cases[] = {
      {t / "art", t / "art"},
      {t / "art/", t / "art/"},
      {t / "art-link", t / "art-link"},
      {t / "art/photo.png", t / "art"},
      {t / "art//photo.png", t / "art"},
      {t / "art-link/photo.png", t / "art-link"},
      {t / "art/notes.txt", std::nullopt},
      {t / "art/missing.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_folder_path(c.raw), c.folder) << c.raw;

  // A bare file name has an empty folder.
  const auto cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is put back below, before the
  // scratch folder goes away.
  fs::current_path(t / "art");
  // An empty folder is a result here and differs from no result: the image exists, but its path
  // has no folder part.
  EXPECT_EQ(resolve_asset_folder_path("photo.png"), "");
  EXPECT_EQ(resolve_asset_folder_path("./photo.png"), ".");
  fs::current_path(cwd);
}

}  // namespace
}  // namespace bx::assets

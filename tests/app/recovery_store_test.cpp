// The auto-recovery files: what a write leaves on disk, what reads back, the
// order calls are applied in, and the commands over the app's data folder.
#include "app/recovery_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "../support/call.h"
#include "../support/files.h"
#include "common/picture_store.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
using enum RecoveryFile;

class RecoveryFiles : public ::testing::Test {
 protected:
  test::TempDir tmp_{"bx-recovery"};
  // A folder two levels down that does not exist yet.
  fs::path dir_ = tmp_ / "data/org.brindlex.studio";
  RecoveryStore store_{[this] { return dir_; }};
  uint64_t arrival_ = 1;

  void write(RecoveryFile which, std::string_view text) { ASSERT_TRUE(store_.write(which, text, arrival_++)); }
};

int mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(RecoveryFiles, WriteReadAndClearBoth) {
  EXPECT_EQ(store_.read(snapshot), std::nullopt);
  write(snapshot, R"({"pages":[1]})");
  write(protected_marker, R"({"protected":true,"savedAt":7})");
  EXPECT_EQ(store_.read(snapshot), R"({"pages":[1]})");
  EXPECT_EQ(store_.read(protected_marker), R"({"protected":true,"savedAt":7})");
  EXPECT_EQ(test::entry_names(dir_), (std::vector<std::string>{"autorecovery-protected.json", "autorecovery.json"}));
  // The record holds the work unencrypted: the user's alone.
  EXPECT_EQ(mode_of(store_.path_of(snapshot)), 0600);
  EXPECT_EQ(mode_of(store_.path_of(protected_marker)), 0600);

  ASSERT_TRUE(store_.clear(arrival_++));
  EXPECT_EQ(store_.read(snapshot), std::nullopt);
  EXPECT_EQ(store_.read(protected_marker), std::nullopt);
  EXPECT_TRUE(test::entry_names(dir_).empty());
  EXPECT_TRUE(store_.clear(arrival_++));  // nothing there: no failure
}

TEST_F(RecoveryFiles, ReplaceIsWholeOrNothing) {
  const std::string old_text = R"({"old":")" + std::string(10000, 'o') + "\"}";
  const std::string new_text = R"({"new":")" + std::string(200000, 'n') + "\"}";
  write(snapshot, old_text);
  write(snapshot, new_text);
  EXPECT_EQ(store_.read(snapshot), new_text);
  write(snapshot, old_text);

  // A disk that fills up mid-write: the call fails, the older record stays whole.
  try {
    test::with_file_size_limit(64 * 1024, [&] { return store_.write(snapshot, new_text, arrival_++); });
    ADD_FAILURE() << "the write did not fail";
  } catch (const CommandError& e) {
    EXPECT_EQ(e.text(), "Auto-recovery write failed: File too large");
  }
  EXPECT_EQ(store_.read(snapshot), old_text);

  // The process killed mid-write: the same.
  const test::ChildEnd end = test::run_killed_mid_write([&] { store_.write(snapshot, new_text, arrival_++); });
  EXPECT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(store_.read(snapshot), old_text);
  EXPECT_EQ(mode_of(store_.path_of(snapshot)), 0600);

  // A failed write leaves no temporary file behind (the killed one cannot tidy up).
  std::size_t temps = 0;
  for (const auto& name : test::entry_names(dir_)) temps += name != "autorecovery.json";
  EXPECT_EQ(temps, 1u);
}

TEST_F(RecoveryFiles, WhatIsNoRecordReadsAsNone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty file", ""},
      {"JSON cut short", R"({"pages":[{"id":"p1")"},
      {"bytes that are not UTF-8", "{\"name\":\"\xff\xfe\"}"},
      {"plain text", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(store_.path_of(snapshot), c.bytes);
    EXPECT_EQ(store_.read(snapshot), std::nullopt);
  }
  fs::remove(store_.path_of(snapshot));
  fs::create_directories(store_.path_of(snapshot) / "inner");
  EXPECT_EQ(store_.read(snapshot), std::nullopt);  // a folder in its place
}

TEST_F(RecoveryFiles, CallsApplyInTheOrderTheyArrived) {
  ASSERT_TRUE(store_.write(snapshot, "[5]", 5));
  // A clear that arrived before the write that was applied must not remove it…
  EXPECT_FALSE(store_.clear(3));
  EXPECT_EQ(store_.read(snapshot), "[5]");
  ASSERT_TRUE(store_.clear(6));
  // …and a write overtaken by a clear must not bring the record back.
  EXPECT_FALSE(store_.write(snapshot, "[4]", 4));
  EXPECT_EQ(store_.read(snapshot), std::nullopt);
}

// The commands over $XDG_DATA_HOME/<app id>, as the page calls them.
class RecoveryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", data_.str().c_str(), 1);
  }
  void TearDown() override {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  test::Answer call_from(const std::string& window, const std::string& name, const std::string& json) {
    auto responder = std::make_shared<test::RecordingResponder>();
    auto answer = responder->future();
    fw::Invocation inv{name, make_payload(json), window, responder};
    EXPECT_TRUE(router_.dispatch_command(inv));
    return answer.get();
  }

  test::TempDir data_{"bx-recovery-data"};
  std::optional<std::string> old_;
  Router router_{command_table(), 2};
};

TEST_F(RecoveryCommands, KeepTheRecordInTheAppsDataFolder) {
  const fs::path dir = data_ / "org.brindlex.studio";
  EXPECT_EQ(test::call(router_, "read_recovery_snapshot", "{}").answer.text, "null");
  const std::string record = R"({"projectName":"Book \"1\"","pages":[{"id":"p1"}]})";
  ASSERT_EQ(test::call(router_, "write_recovery_snapshot", nlohmann::json{{"text", record}}.dump()).answer.text,
            "null");
  EXPECT_EQ(test::read_file(dir / "autorecovery.json"), record);
  EXPECT_EQ(test::call(router_, "read_recovery_snapshot", "{}").answer.json(), record);
  // Read back as ASCII, the same record.
  const std::string japanese = R"({"projectName":"漫画 \"1\"","pages":[]})";
  ASSERT_TRUE(test::call(router_, "write_recovery_snapshot", nlohmann::json{{"text", japanese}}.dump()).answer.ok);
  EXPECT_EQ(test::read_file(dir / "autorecovery.json"), japanese);
  const std::string read = test::call(router_, "read_recovery_snapshot", "{}").answer.json();
  EXPECT_EQ(read, R"({"projectName":"\u6f2b\u753b \"1\"","pages":[]})");
  EXPECT_EQ(nlohmann::json::parse(read), nlohmann::json::parse(japanese));

  ASSERT_TRUE(test::call(router_, "write_recovery_marker", R"({"text":"{\"protected\":true}"})").answer.ok);
  EXPECT_EQ(test::call(router_, "read_recovery_marker", "{}").answer.json(), R"({"protected":true})");

  ASSERT_TRUE(test::call(router_, "clear_recovery_snapshot", "{}").answer.ok);
  EXPECT_TRUE(test::entry_names(dir).empty());
  EXPECT_EQ(test::call(router_, "read_recovery_marker", "{}").answer.text, "null");
}

TEST_F(RecoveryCommands, TheRecordHoldsPicturesTheAppHolds) {
  const fs::path dir = data_ / "org.brindlex.studio";
  const std::string picture = "data:image/png;base64," + std::string(40000, 'C');
  const std::string address = *pictures::hold(picture);
  const std::string record = R"({"pages":[{"image":{"src":")" + address + R"("}}]})";
  ASSERT_TRUE(test::call(router_, "write_recovery_snapshot", nlohmann::json{{"text", record}}.dump()).answer.ok);
  // On disk the picture itself: the record outlives this run of the app.
  EXPECT_EQ(test::read_file(dir / "autorecovery.json"), R"({"pages":[{"image":{"src":")" + picture + R"("}}]})");
  // Read back, the page is given the address again.
  EXPECT_EQ(test::call(router_, "read_recovery_snapshot", "{}").answer.json(), record);

  // An address that names nothing held is refused, and the record stays.
  const std::string key = address.substr(address.rfind('/') + 1);
  const std::string gone = R"({"src":"brindlex://localhost/picture/)" + key.substr(0, key.find('-')) + R"(-77777777"})";
  EXPECT_FALSE(test::call(router_, "write_recovery_snapshot", nlohmann::json{{"text", gone}}.dump()).answer.ok);
  EXPECT_EQ(test::read_file(dir / "autorecovery.json"), R"({"pages":[{"image":{"src":")" + picture + R"("}}]})");
}

TEST_F(RecoveryCommands, OnlyTheMainWindowMayUseThem) {
  for (const char* name : {"write_recovery_snapshot", "read_recovery_snapshot", "write_recovery_marker",
                           "read_recovery_marker", "clear_recovery_snapshot"}) {
    SCOPED_TRACE(name);
    const test::Answer a = call_from("live-preview", name, R"({"text":"[1]"})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("command `") + name + "` is only for the main window");
  }
  EXPECT_FALSE(fs::exists(data_ / "org.brindlex.studio"));
}

}  // namespace
}  // namespace bx

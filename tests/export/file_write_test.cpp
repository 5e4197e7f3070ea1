// How the three export writers put their files on disk: through links, after
// a failed or killed write, and in a folder that refuses new entries.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "exporter/image_export.h"
#include "exporter/pdf.h"
#include "exporter/webtoon.h"
#include "imaging/image.h"
#include "support.h"

namespace bx::test {
namespace {

using exporter::ConflictStrategy;

std::string noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Every writer's file is larger than the size limit the kill tests set.
const std::string& image_b64() {
  static const std::string b64 = base64("IMG!" + noise(200000, 1));
  return b64;
}
const std::string& jpeg_b64() {
  static const std::string b64 = base64(noise(200000, 2));  // embedded unchecked
  return b64;
}
const std::string& noise_png_b64() {
  static const std::string b64 = [] {
    img::Image im{256, 256, 4, {}};
    const std::string px = noise(256 * 256 * 4, 3);
    im.pixels.assign(px.begin(), px.end());
    const auto png = img::encode_png(im);
    return base64({png.begin(), png.end()});
  }();
  return b64;
}

struct Writer {
  const char* label;
  const char* name;                                      // the file it writes in the folder
  const char* prefix;                                    // how its write errors begin
  const char* magic;                                     // how its files begin
  std::function<Answer(const fs::path& dir)> command;    // through the router
  std::function<std::string(const fs::path& dir)> body;  // called directly, for children: the path it reports
};

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"image", "p.png", "Write image failed: ", "IMG!",
       [](const fs::path& dir) {
         return invoke("write_exported_image", {{"dir", dir.string()},
                                                {"filename", "p.png"},
                                                {"dataBase64", image_b64()},
                                                {"conflictStrategy", "overwrite"}});
       },
       [](const fs::path& dir) {
         return exporter::run_image_export(dir.string(), "p.png", ByteInput::of_text(image_b64()),
                                           ConflictStrategy::overwrite)
             .path.string();
       }},
      {"pdf", "book.pdf", "Write PDF failed: ", "%PDF-1.7",
       [](const fs::path& dir) {
         const ojson page = {{"jpgBase64", jpeg_b64()}, {"widthPx", 8},    {"heightPx", 8},
                             {"widthMm", 210},          {"heightMm", 297}, {"bleedMm", 0}};
         return invoke("export_pdf_from_images", {{"outputDir", dir.string()},
                                                  {"filename", "book.pdf"},
                                                  {"pages", ojson::array({page})},
                                                  {"mode", "digital"},
                                                  {"readingDirection", "ltr"},
                                                  {"spreadLayout", false},
                                                  {"conflictStrategy", "overwrite"}});
       },
       [](const fs::path& dir) {
         const exporter::PdfPageInput page{ByteInput::of_text(jpeg_b64()), 8, 8, 210, 297, 0};
         return exporter::run_pdf_export(dir.string(), "book.pdf", {&page, 1}, {}, ConflictStrategy::overwrite)
             .path.string();
       }},
      {"webtoon", "ch01_wt_001.png", "Write slice failed: ", "\x89PNG",
       [](const fs::path& dir) {
         return invoke("export_webtoon_slices", {{"dir", dir.string()},
                                                 {"baseName", "ch01_wt"},
                                                 {"ext", "png"},
                                                 {"jpgQuality", 90},
                                                 {"sliceHeight", 1280},
                                                 {"pageImagesBase64", ojson::array({noise_png_b64()})},
                                                 {"conflictStrategy", "overwrite"}});
       },
       [](const fs::path& dir) {
         const std::string d = dir.string();
         return exporter::run_webtoon_export({d, "ch01_wt", "png", 90, 1280, {ByteInput::of_text(noise_png_b64())}, {}})
             .at(0)
             .string();
       }},
  };
  return all;
}

bool starts_with_magic(const fs::path& p, const Writer& w) { return read_file(p).starts_with(w.magic); }

// The file the writer makes in an empty folder (the writers are deterministic).
std::string written_alone(const Writer& w) {
  TempDir dir;
  const Answer a = w.command(dir.path());
  EXPECT_TRUE(a.ok) << w.label << ": " << a.text;
  return read_file(dir / w.name);
}

// The path an ExportResult or a list of slices names first.
std::string reported_path(const Answer& a) {
  const ojson j = ojson::parse(a.text);
  return j.is_array() ? j.at(0).get<std::string>() : j.at("path").get<std::string>();
}

void expect_no_temporary_files(const fs::path& root, const std::string& label) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find(".brindlex-tmp-"), std::string::npos) << label << " " << e.path();
}

// A link named like the export writes the file it leads to and stays a link.
TEST(ExportFileWrites, ThroughLinks) {
  struct Row {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // "@" stands for the writer's file name
    bool existing;                                           // the file the link leads to is there before
    std::string error;                                       // after the writer's prefix; empty: written
    std::string written;                                     // where the file lands
  };
  const Row rows[] = {
      {"to_an_existing_file", {{"@", "real/old.bin"}}, true, "", "real/old.bin"},
      {"dangling_creates_its_target", {{"@", "real/new.bin"}}, false, "", "real/new.bin"},
      {"chain_of_two", {{"@", "hop"}, {"hop", "real/new.bin"}}, false, "", "real/new.bin"},
      {"loop", {{"@", "hop"}, {"hop", "@"}}, false, "Too many levels of symbolic links", ""},
      {"into_a_missing_folder", {{"@", "missing/x.bin"}}, false, "No such file or directory", ""},
  };
  for (const auto& w : writers()) {
    for (const auto& r : rows) {
      const std::string label = std::string(w.label) + "/" + r.label;
      TempDir dir;
      fs::create_directories(dir / "real");
      if (r.existing) write_file(dir / r.written, "old");
      auto named = [&](const std::string& n) { return n == "@" ? std::string(w.name) : n; };
      for (const auto& [name, to] : r.links) fs::create_symlink(named(to), dir / named(name));

      auto a = w.command(dir.path());
      ASSERT_EQ(a.ok, r.error.empty()) << label << ": " << a.text;
      if (a.ok) {
        EXPECT_EQ(reported_path(a), (dir / w.name).string()) << label;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / r.written))) << label;
        EXPECT_TRUE(starts_with_magic(dir / r.written, w)) << label;
      } else {
        EXPECT_EQ(a.text, w.prefix + r.error) << label;
      }
      for (const auto& [name, to] : r.links) {
        EXPECT_TRUE(fs::is_symlink(dir / named(name))) << label;
        EXPECT_EQ(fs::read_symlink(dir / named(name)), named(to)) << label;
      }
      EXPECT_FALSE(fs::exists(dir / "missing")) << label;
      expect_no_temporary_files(dir.path(), label);
    }
  }
}

// A write that fails part-way answers the writer's error and leaves the file
// that was there as it was.
TEST(ExportFileWrites, FailedWriteLeavesTheOldFile) {
  for (const auto& w : writers()) {
    TempDir dir;
    write_file(dir / w.name, "old");

    auto a = with_file_size_limit(64 * 1024, [&] { return w.command(dir.path()); });

    EXPECT_FALSE(a.ok) << w.label;
    EXPECT_EQ(a.text, std::string(w.prefix) + "File too large");
    EXPECT_EQ(read_file(dir / w.name), "old") << w.label;
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{w.name}) << w.label;
  }
}

// A writer killed mid-write leaves the old file whole and its temporary file
// behind; the next write of the same file removes that one only.
TEST(ExportFileWrites, KilledWriteIsCleanedUpByTheNextWrite) {
  for (const auto& w : writers()) {
    TempDir dir;
    write_file(dir / w.name, "old");
    const std::string others = ".other.png.brindlex-tmp-ABCDEFGHIJKL";
    write_file(dir / others, "another file's");

    const auto end = run_killed_mid_write([&] { w.body(dir.path()); });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << w.label << ": " << end.out;
    EXPECT_EQ(WTERMSIG(end.status), SIGXFSZ) << w.label;
    EXPECT_EQ(read_file(dir / w.name), "old") << w.label;
    auto left = entry_names(dir.path());
    std::erase_if(left, [&](const std::string& n) { return n == others || n == w.name; });
    ASSERT_EQ(left.size(), 1u) << w.label;
    EXPECT_EQ(left[0].rfind("." + std::string(w.name) + ".brindlex-tmp-", 0), 0u) << left[0];

    auto a = w.command(dir.path());
    ASSERT_TRUE(a.ok) << w.label << ": " << a.text;
    EXPECT_TRUE(starts_with_magic(dir / w.name, w)) << w.label;
    EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{others, w.name})) << w.label;
    EXPECT_EQ(read_file(dir / others), "another file's");
  }
}

// Exports of one file at the same time each land whole: one write's clean-up
// never takes another's temporary file for a leftover.
TEST(ExportFileWrites, ConcurrentWritesOfOneFileAllLand) {
  TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::string> contents;
  for (int t = 0; t < kThreads; ++t) contents.push_back(std::string(100000, static_cast<char>('a' + t)));
  std::vector<std::string> errors(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const std::string b64 = base64(contents[t]);
        for (int i = 0; i < kRounds && errors[t].empty(); ++i) {
          try {
            exporter::run_image_export(dir.str(), "p.png", ByteInput::of_text(b64), ConflictStrategy::overwrite);
          } catch (const std::exception& e) {
            errors[t] = e.what();
          }
        }
      });
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << t;
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"p.png"});
  const std::set<std::string> possible(contents.begin(), contents.end());
  EXPECT_TRUE(possible.contains(read_file(dir / "p.png")));
}

// A folder that takes no new entry cannot hold the temporary file: a file
// there that the user may write is written in place instead.
TEST(ExportFileWrites, IntoAFolderThatRefusesNewEntries) {
  // Longer than any new file, so that writing in place must also truncate.
  const std::string old(300000, 'o');
  for (const auto& w : writers()) {
    const std::string expected = written_alone(w);
    ASSERT_LT(expected.size(), old.size());
    for (const auto& c : refusing_folder_cases()) {
      const std::string label = std::string(w.label) + "/" + c.label;
      TempDir root;
      const fs::path folder = root / "shared";
      if (!set_up_refusing_folder(root, folder, folder / w.name, c, old)) continue;
      struct stat before {};
      const bool existed = ::stat((folder / w.name).c_str(), &before) == 0;

      const auto end = run_in_child([&] { return w.body(folder); }, true);
      ASSERT_TRUE(WIFEXITED(end.status)) << label;
      if (c.lands) {
        EXPECT_EQ(end.out, (folder / w.name).string()) << label;
      } else {
        EXPECT_EQ(end.out, std::string(w.prefix) + "Permission denied") << label;
      }

      EXPECT_EQ(entry_names(folder), existed ? std::vector<std::string>{w.name} : std::vector<std::string>{}) << label;
      if (!existed) continue;
      EXPECT_TRUE(read_file(folder / w.name) == (c.lands ? expected : old)) << label;
      struct stat after {};
      ASSERT_EQ(::stat((folder / w.name).c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << label;
      EXPECT_EQ(after.st_mode, before.st_mode) << label;
      EXPECT_EQ(after.st_uid, before.st_uid) << label;
    }
  }
}

}  // namespace
}  // namespace bx::test

/*
 * Checks how an export name that may be taken becomes a path to write, a skip or an error, and
 * which names are reported as taken beforehand. The table tests lay out a scratch folder from
 * Existing entries through make and then ask about names in it. Presence follows links throughout:
 * a file, a folder or a link to a file counts as present, a dangling link as absent. Each test or
 * case has its own TempDir, so none depends on what another left behind.
 */
#include <gtest/gtest.h>

#include "exporter/export_path.h"
#include "support.h"

namespace bx::test {
namespace {

using exporter::ConflictStrategy;
using exporter::parse_conflict_strategy;
using exporter::Resolution;
using Kind = exporter::Resolution::Kind;

enum class Entry { file, folder, link_to_file, dangling_link };

struct Existing {
  const char* path;
  Entry type;
};

// Creates one entry below the scratch folder. Parent folders are made first, so "ja/p.png" needs
// no separate entry for "ja".
void make(const TempDir& dir, const Existing& e) {
  fs::path p = dir / e.path;
  fs::create_directories(p.parent_path());
  switch (e.type) {
    case Entry::file:
      write_file(p, "x");
      break;
    case Entry::folder:
      fs::create_directories(p);
      break;
    case Entry::link_to_file:
      // The target is one more file in the scratch folder itself, under a name that no case asks
      // for.
      write_file(dir / "link-target", "t");
      fs::create_symlink(dir / "link-target", p);
      break;
    case Entry::dangling_link:
      // Nothing creates "nowhere", so the link itself is on disk but following it finds no file.
      fs::create_symlink(dir / "nowhere", p);
      break;
  }
}

// One row of the table: what is on disk, the name and strategy asked for, and the answer. When
// kind is too_many the path is not compared, so expected has no effect.
struct ResolveCase {
  const char* label;
  std::vector<Existing> existing;
  const char* filename;  // "@" stands for the scratch folder itself
  const char* strategy;
  Kind kind;
  const char* expected;  // relative to the scratch folder
};

// GoogleTest finds this overload by argument type and prints the label when a case fails, instead
// of the raw bytes of the struct.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, PicksTheDocumentedPath) {
  const auto& c = GetParam();
  TempDir dir;
  for (const auto& e : c.existing) make(dir, e);
  std::string filename = c.filename;
  // The scratch path is known only at run time, so the table writes "@" for it: "@/abs/x.pdf"
  // becomes the absolute path of abs/x.pdf in this case's folder.
  if (filename.rfind("@", 0) == 0) filename = dir.str() + filename.substr(1);
  Resolution r = exporter::resolve_export_path(dir.str(), filename, parse_conflict_strategy(c.strategy));
  EXPECT_EQ(r.kind, c.kind);
  if (c.kind != Kind::too_many) {
    // Both sides are normalised as text, so a redundant separator or dot part does not count as a
    // difference; links are not resolved.
    EXPECT_EQ(r.path.lexically_normal(), (dir / c.expected).lexically_normal());
  }
}

const std::vector<Existing> kReport = {{"report.pdf", Entry::file}};

// autoNumber puts _1, _2 and so on before the last dot and takes the first free name:
// archive.tar.gz gives archive.tar_1.gz, and p_1.png is used though p_2.png exists. A leading dot
// belongs to the stem, and a bare trailing dot is dropped. The numbered file goes into the export
// folder itself, so a taken ja/p.png gives p_1.png, and a name ending in ".." falls back to
// "export". Strategy names match by exact case; "Skip", "ask" and the empty string all overwrite.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolve,
    ::testing::Values(
        ResolveCase{"absent_any_strategy", {}, "report.pdf", "autoNumber", Kind::write, "report.pdf"},
        ResolveCase{"absent_skip", {}, "report.pdf", "skip", Kind::write, "report.pdf"},
        ResolveCase{"number_first", kReport, "report.pdf", "autoNumber", Kind::write, "report_1.pdf"},
        ResolveCase{"number_next",
                    {{"report.pdf", Entry::file}, {"report_1.pdf", Entry::file}},
                    "report.pdf",
                    "autoNumber",
                    Kind::write,
                    "report_2.pdf"},
        ResolveCase{"last_dot_splits",
                    {{"archive.tar.gz", Entry::file}},
                    "archive.tar.gz",
                    "autoNumber",
                    Kind::write,
                    "archive.tar_1.gz"},
        ResolveCase{
            "leading_dot_is_stem", {{".hidden", Entry::file}}, ".hidden", "autoNumber", Kind::write, ".hidden_1"},
        ResolveCase{"trailing_dot_empty_ext", {{"name.", Entry::file}}, "name.", "autoNumber", Kind::write, "name_1"},
        ResolveCase{"no_extension", {{"noext", Entry::file}}, "noext", "autoNumber", Kind::write, "noext_1"},
        ResolveCase{"gap_filled_first",
                    {{"p.png", Entry::file}, {"p_2.png", Entry::file}},
                    "p.png",
                    "autoNumber",
                    Kind::write,
                    "p_1.png"},
        ResolveCase{"number_goes_to_folder_not_subfolder",
                    {{"ja/p.png", Entry::file}},
                    "ja/p.png",
                    "autoNumber",
                    Kind::write,
                    "p_1.png"},
        ResolveCase{"absolute_name_numbered_in_folder",
                    {{"abs/x.pdf", Entry::file}},
                    "@/abs/x.pdf",
                    "autoNumber",
                    Kind::write,
                    "x_1.pdf"},
        ResolveCase{
            "no_final_name_uses_export", {{"sub", Entry::folder}}, "sub/..", "autoNumber", Kind::write, "export_1"},
        ResolveCase{"folder_overwrite_answers_target",
                    {{"report.pdf", Entry::folder}},
                    "report.pdf",
                    "overwrite",
                    Kind::write,
                    "report.pdf"},
        ResolveCase{"folder_counts_present",
                    {{"report.pdf", Entry::folder}},
                    "report.pdf",
                    "autoNumber",
                    Kind::write,
                    "report_1.pdf"},
        ResolveCase{"dangling_link_absent",
                    {{"report.pdf", Entry::dangling_link}},
                    "report.pdf",
                    "autoNumber",
                    Kind::write,
                    "report.pdf"},
        ResolveCase{"dangling_link_not_skipped",
                    {{"report.pdf", Entry::dangling_link}},
                    "report.pdf",
                    "skip",
                    Kind::write,
                    "report.pdf"},
        ResolveCase{"dangling_candidate_is_free",
                    {{"report.pdf", Entry::file}, {"report_1.pdf", Entry::dangling_link}},
                    "report.pdf",
                    "autoNumber",
                    Kind::write,
                    "report_1.pdf"},
        ResolveCase{"link_to_file_skipped",
                    {{"report.pdf", Entry::link_to_file}},
                    "report.pdf",
                    "skip",
                    Kind::skip,
                    "report.pdf"},
        ResolveCase{"link_to_file_numbered",
                    {{"report.pdf", Entry::link_to_file}},
                    "report.pdf",
                    "autoNumber",
                    Kind::write,
                    "report_1.pdf"},
        ResolveCase{"skip_existing", kReport, "report.pdf", "skip", Kind::skip, "report.pdf"},
        ResolveCase{"capital_Skip_overwrites", kReport, "report.pdf", "Skip", Kind::write, "report.pdf"},
        ResolveCase{"overwrite", kReport, "report.pdf", "overwrite", Kind::write, "report.pdf"},
        ResolveCase{"ask_overwrites", kReport, "report.pdf", "ask", Kind::write, "report.pdf"},
        ResolveCase{"empty_overwrites", kReport, "report.pdf", "", Kind::write, "report.pdf"},
        ResolveCase{"autonumber_case_sensitive", kReport, "report.pdf", "AutoNumber", Kind::write, "report.pdf"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Resolve, AllNumbersTakenIsAnError) {
  TempDir dir;
  write_file(dir / "x.png", "x");
  // 9999 is the last number tried. With x.png and x_1.png to x_9999.png all present the search
  // ends in too_many and does not go on to x_10000.png.
  for (int n = 1; n <= 9999; ++n) write_file(dir / ("x_" + std::to_string(n) + ".png"), "");
  auto r = exporter::resolve_export_path(dir.str(), "x.png", ConflictStrategy::auto_number);
  EXPECT_EQ(r.kind, Kind::too_many);

  // Through a writer: the error text, and nothing new on disk.
  auto a = invoke(
      "write_exported_image",
      {{"dir", dir.str()}, {"filename", "x.png"}, {"dataBase64", base64("data")}, {"conflictStrategy", "autoNumber"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Too many colliding filenames");
  // x.png and its 9999 numbered files make 10000 entries, so a temporary file left behind would
  // show up here as well as a new export.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 10000);
  EXPECT_EQ(read_file(dir / "x.png"), "x");
}

// Each requested name is looked up by itself, so the answer keeps the order of the request, not
// that of the folder, and a name asked for twice is listed twice.
TEST(CheckConflicts, ListsExistingNamesInOrder) {
  TempDir dir;
  for (const auto& e : std::vector<Existing>{{"file.png", Entry::file},
                                             {"folder.png", Entry::folder},
                                             {"link.png", Entry::link_to_file},
                                             {"dangling.png", Entry::dangling_link},
                                             {"ja/p.png", Entry::file}})
    make(dir, e);
  struct Case {
    ojson filenames;
    ojson expected;
  };
  const Case cases[] = {
      {ojson::array({"missing.png", "dangling.png", "link.png", "file.png", "folder.png", "ja/p.png", "ja/q.png"}),
       ojson::array({"link.png", "file.png", "folder.png", "ja/p.png"})},
      {ojson::array({"file.png", "missing.png", "file.png"}), ojson::array({"file.png", "file.png"})},
      {ojson::array(), ojson::array()},
  };
  for (const auto& c : cases) {
    auto a = invoke("check_export_conflicts", {{"dir", dir.str()}, {"filenames", c.filenames}});
    ASSERT_TRUE(a.ok) << a.text;
    // Compared as parsed JSON, so the spacing of the answer does not matter but the order of the
    // names does.
    EXPECT_EQ(ojson::parse(a.text), c.expected) << c.filenames.dump();
  }
  // A folder that does not exist yet holds no conflicts: the answer is an empty list and not an
  // error.
  auto none = invoke("check_export_conflicts",
                     {{"dir", (dir / "no-such-folder").string()}, {"filenames", ojson::array({"file.png"})}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.text, "[]");
}

}  // namespace
}  // namespace bx::test

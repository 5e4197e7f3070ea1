/*
 * Runs the image writer and the folder picker as commands and checks both their answers and what
 * they leave on disk or ask of the platform. The writer stores the decoded bytes as they are,
 * whatever the file's extension says, and settles name conflicts before it decodes. The picker
 * tests set platform->answer before a call, and the first of them reads the recorded request
 * afterwards.
 */
#include <gtest/gtest.h>

#include <random>

#include "../support/platform.h"
#include "support.h"

namespace bx::test {
namespace {

ojson image_request(const std::string& dir, const std::string& name, const std::string& b64,
                    const std::string& strategy = "overwrite") {
  return {{"dir", dir}, {"filename", name}, {"dataBase64", b64}, {"conflictStrategy", strategy}};
}

// All 256 byte values twice, 512 bytes in all. As 256 is not a multiple of 3, the second copy
// falls differently into the three-byte groups of Base64, and the text ends in one "=".
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + s;
}

TEST(WriteExportedImage, WritesTheBytesUnchanged) {
  const std::string jpeg = fixture("solid-8x8.jpg");
  struct Case {
    const char* label;
    std::string data;
    std::string b64;
    const char* name;
  };
  const Case cases[] = {
      {"not_an_image", all_bytes(), base64(all_bytes()), "page.png"},
      {"jpeg_named_png", jpeg, base64(jpeg), "p01.png"},
      {"white_space_around", jpeg, "\r\n\t " + base64(jpeg) + "\n\n", "p02.jpg"},
      {"subfolder_in_name", "abc", base64("abc"), "ja/p03.png"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path out = dir / "a/b";
    // The command has to create a/b itself, parent included. Only the subfolder that is part of
    // the file name is made here beforehand.
    if (std::string(c.name).find('/') != std::string::npos) fs::create_directories(out / "ja");
    auto a = invoke("write_exported_image", image_request(out.string(), c.name, c.b64));
    ASSERT_TRUE(a.ok) << c.label << ": " << a.text;
    EXPECT_EQ(ojson::parse(a.text), (ojson{{"path", (out / c.name).string()}, {"skipped", false}})) << c.label;
    EXPECT_EQ(read_file(out / c.name), c.data) << c.label;
  }
}

// Payloads of several MB are decoded in pieces on several threads.
TEST(WriteExportedImage, LargePayloadAcrossDecodePieces) {
  std::mt19937 rng(7);
  // The first two sizes are multiples of 3 and encode without padding; the last leaves one byte
  // over and ends in "==". The text is 4 MiB long for the first size and about 6.7 MiB for the
  // others.
  for (size_t size : {size_t{3} << 20, (size_t{5} << 20) + 1, (size_t{5} << 20) + 2}) {
    std::string data(size, '\0');
    for (auto& ch : data) ch = static_cast<char>(rng());
    TempDir dir;
    const std::string b64 = base64(data);
    auto a = invoke("write_exported_image", image_request(dir.str(), "big.bin", b64));
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(read_file(dir / "big.bin"), data) << size;

    std::string broken = b64;
    const size_t at = (size_t{1} << 20) + 12345;  // inside the second piece
    broken[at] = '#';
    // A second bad symbol further on: the error must name the earlier one, whatever order the
    // pieces are decoded in.
    broken[at + 4000] = '!';
    auto b = invoke("write_exported_image", image_request(dir.str(), "broken.bin", broken));
    EXPECT_EQ(b.text, "Base64 decode failed: invalid character '#' at offset " + std::to_string(at));
    std::string padded_inside = b64;
    // Offset 2097155 is the last place in a group of four, where "=" would be allowed if the text
    // ended there. More text follows, so it must be refused.
    padded_inside[(size_t{2} << 20) + 3] = '=';
    auto c = invoke("write_exported_image", image_request(dir.str(), "broken.bin", padded_inside));
    EXPECT_EQ(c.text,
              "Base64 decode failed: padding before the end at offset " + std::to_string((size_t{2} << 20) + 3));
    EXPECT_FALSE(fs::exists(dir / "broken.bin"));
  }
}

TEST(WriteExportedImage, ConflictStrategies) {
  TempDir dir;
  write_file(dir / "p.png", "old");
  auto skipped = invoke("write_exported_image", image_request(dir.str(), "p.png", "not base64!", "skip"));
  ASSERT_TRUE(skipped.ok) << skipped.text;  // skipped before the data is looked at
  EXPECT_EQ(ojson::parse(skipped.text), (ojson{{"path", (dir / "p.png").string()}, {"skipped", true}}));
  EXPECT_EQ(read_file(dir / "p.png"), "old");

  auto numbered = invoke("write_exported_image", image_request(dir.str(), "p.png", base64("new"), "autoNumber"));
  ASSERT_TRUE(numbered.ok) << numbered.text;
  EXPECT_EQ(ojson::parse(numbered.text), (ojson{{"path", (dir / "p_1.png").string()}, {"skipped", false}}));
  EXPECT_EQ(read_file(dir / "p_1.png"), "new");

  // "ask" replaces p.png itself; numbering would have given p_2.png, since p_1.png is taken by
  // now.
  auto overwritten = invoke("write_exported_image", image_request(dir.str(), "p.png", base64("newer"), "ask"));
  ASSERT_TRUE(overwritten.ok) << overwritten.text;
  EXPECT_EQ(read_file(dir / "p.png"), "newer");
}

TEST(WriteExportedImage, Failures) {
  TempDir dir;
  write_file(dir / "file", "x");
  // With overwrite a folder of that name is still the chosen target, so the failure comes from the
  // write and not from the conflict check.
  fs::create_directories(dir / "folder.png");
  struct Case {
    const char* label;
    std::string dir;
    const char* name;
    std::string b64;
    const char* error;
  };
  // Offsets count from 0 in the text as sent: in "QUJD-EVG" the "-" follows four good symbols. In
  // "QR==" only the top two bits of R (17, binary 010001) belong to the byte, and the remaining
  // 0001 is not zero; "QQ==" would pass.
  const Case cases[] = {
      {"bad_symbol", dir.str(), "a.png", "QUJD-EVG", "Base64 decode failed: invalid character '-' at offset 4"},
      {"bad_padding", dir.str(), "a.png", "QUJDRA=A", "Base64 decode failed: padding before the end at offset 6"},
      {"non_canonical_tail", dir.str(), "a.png",
       "QR==", "Base64 decode failed: invalid last symbol 'R' at offset 1: its unused bits are not zero"},
      // A page the interface failed to encode arrives as nothing at all.
      {"empty_data", dir.str(), "a.png", "", "Image data is empty: nothing was written"},
      {"only_white_space", dir.str(), "a.png", " \n ", "Image data is empty: nothing was written"},
      {"target_is_folder", dir.str(), "folder.png", base64("x"), "Write image failed: Is a directory"},
      {"dir_under_file", (dir / "file/sub").string(), "a.png", base64("x"), "Create dir failed: Not a directory"},
  };
  for (const auto& c : cases) {
    auto a = invoke("write_exported_image", image_request(c.dir, c.name, c.b64));
    EXPECT_FALSE(a.ok) << c.label;
    EXPECT_EQ(a.text, c.error) << c.label;
  }
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

class PickExportFolder : public PlatformTest {};

TEST_F(PickExportFolder, StartingFolderAndAnswer) {
  TempDir dir;
  fs::create_directories(dir / "exports");
  write_file(dir / "file.txt", "x");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    const char* label;
    std::string payload;  // JSON text of the argument object
    // The folder the dialog should open in; nullopt means that the request must carry none.
    std::optional<std::string> start;
  };
  auto arg = [](const std::string& p) { return ojson{{"initialDir", p}}.dump(); };
  // A path that exists is passed on, even when it is a file; one that is missing or a dangling
  // link is dropped without an error. An empty payload and an empty initialDir are separate cases,
  // and both give no starting folder.
  const Case cases[] = {
      {"empty_object", "{}", std::nullopt},
      {"null", R"({"initialDir":null})", std::nullopt},
      {"no_argument_object", "", std::nullopt},
      {"empty_text", arg(""), std::nullopt},
      {"existing_folder", arg((dir / "exports").string()), (dir / "exports").string()},
      {"a_file_counts", arg((dir / "file.txt").string()), (dir / "file.txt").string()},
      {"gone", arg((dir / "missing").string()), std::nullopt},
      {"dangling_link", arg((dir / "dangling").string()), std::nullopt},
  };
  platform->answer = "/home/someone/Exports";
  for (const auto& c : cases) {
    // Requests pile up over the loop; without this the check for exactly one would fail from the
    // second case on.
    platform->requests.clear();
    auto d = call(export_router(), "pick_export_folder", c.payload);
    ASSERT_TRUE(d.handled);
    ASSERT_TRUE(d.answer.ok) << c.label << ": " << d.answer.text;
    EXPECT_EQ(d.answer.text, "\"/home/someone/Exports\"") << c.label;
    ASSERT_EQ(platform->requests.size(), 1u) << c.label;
    const auto& r = platform->requests[0];
    EXPECT_EQ(r.kind, fw::FileDialogRequest::Kind::choose_folder) << c.label;
    EXPECT_TRUE(r.filters.empty()) << c.label;
    EXPECT_FALSE(r.proposed_name) << c.label;
    EXPECT_EQ(r.start_dir, c.start) << c.label;
  }
}

TEST_F(PickExportFolder, CancelInvalidUtf8AndNoWindowSystem) {
  platform->answer = std::nullopt;
  auto cancelled = invoke("pick_export_folder", ojson::object());
  ASSERT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");

  // E9 opens a three-byte UTF-8 sequence that never continues, so it becomes one replacement
  // character, EF BF BD, in the JSON answer.
  platform->answer = std::string("/tmp/caf\xE9");
  auto lossy = invoke("pick_export_folder", ojson::object());
  ASSERT_TRUE(lossy.ok);
  EXPECT_EQ(lossy.text, "\"/tmp/caf\xEF\xBF\xBD\"");

  // No window system to show the panel on: the worker's failure (the router words it).
  fw::install_platform(nullptr);
  // The exception passes through invoke instead of becoming a failed Answer. This step stays last,
  // because the calls above need the platform that has just been removed.
  EXPECT_THROW(invoke("pick_export_folder", ojson::object()), fw::DialogUnavailable);
}

}  // namespace
}  // namespace bx::test

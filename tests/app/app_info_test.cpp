/*
 * Checks what the application is built from: the info answer, the invoke key, the embedded web
 * resources, the window and permission configuration, and the start-up steps. The resource tests
 * share two helpers, one that finds a resource by path and one that decompresses it while checking
 * the result. The start-up tests run in child processes, because they end the process or change
 * process-wide state such as the standard streams and the default thread attributes.
 */
#include <brotli/decode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "../support/call.h"
#include "app/app_context.h"
#include "app/router.h"
#include "app/startup.h"
#include "common/z85.h"

namespace bx {
namespace {

TEST(AppInfo, SameObjectEveryCallInKeyOrder) {
  Router router(command_table(), 1);
  const std::string expected =
      std::string(R"({"name":"Brindlex","version":"1.0.1","os":"linux","arch":")") + BX_TARGET_ARCH + "\"}";
  // The command ignores its payload: an empty object, an unknown key and null give the same text,
  // compared as a string so that key order counts.
  for (const char* payload : {"{}", R"({"ignored":1})", "null"}) {
    auto d = test::call(router, "get_app_info", payload);
    ASSERT_TRUE(d.answer.ok);
    EXPECT_EQ(d.answer.text, expected);
  }
}

TEST(InvokeKey, TwentyCharactersFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string k = fresh_invoke_key();
    EXPECT_EQ(k.size(), 20u);
    // Z85 writes 4 bytes as 5 characters, so 20 characters carry 16 bytes.
    EXPECT_EQ(z85_decode(k)->size(), 16u);
    keys.insert(k);
  }
  EXPECT_EQ(keys.size(), 8u);
}

// The buffer has exactly the declared size, so a longer resource makes the decoder fail and a
// shorter one shows in `n`. Failures are recorded with the path and do not stop the caller.
std::string decode(const fw::Resource& r) {
  std::string out(r.size, '\0');
  size_t n = r.size;
  EXPECT_EQ(BrotliDecoderDecompress(r.brotli.size(), r.brotli.data(), &n, reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS)
      << r.path;
  EXPECT_EQ(n, r.size) << r.path;
  return out;
}

const fw::Resource* find(std::string_view path) {
  for (const auto& r : embedded_resources())
    if (r.path == path) return &r;
  return nullptr;
}

TEST(Resources, IndexNamesHashedBundleAndStyleSheetThatExist) {
  const fw::Resource* index = find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime, "text/html");
  const std::string html = decode(*index);
  EXPECT_NE(html.find("<title>Brindlex — ブリンドレックス</title>"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
  EXPECT_NE(html.find(R"(lang="en")"), std::string::npos);

  // Captures src and href values that begin with a slash; others are not looked up.
  std::regex ref(R"re((?:src|href)="(/[^"]+)")re");
  int scripts = 0, sheets = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator(); ++it) {
    std::string path = (*it)[1];
    const fw::Resource* r = find(path);
    ASSERT_NE(r, nullptr) << "index.html names missing resource " << path;
    EXPECT_FALSE(decode(*r).empty()) << path;
    if (std::regex_match(path, std::regex(R"(/assets/index-[A-Za-z0-9_-]+\.js)"))) {
      ++scripts;
      EXPECT_EQ(r->mime, "text/javascript");
    }
    if (std::regex_match(path, std::regex(R"(/assets/index-[A-Za-z0-9_-]+\.css)"))) {
      ++sheets;
      EXPECT_EQ(r->mime, "text/css");
    }
  }
  // Exactly one of each: a second bundle, or a name without the index- prefix, fails here.
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(sheets, 1);
  EXPECT_NE(html.find(R"(type="module")"), std::string::npos);
}

TEST(Resources, EveryEmbeddedFileDecodes) {
  ASSERT_FALSE(embedded_resources().empty());
  // The expectations are inside decode, so its return value is not needed.
  for (const auto& r : embedded_resources()) decode(r);
}

TEST(AppContext, MainWindowIconAndGrants) {
  fw::AppConfig cfg = app_context();
  EXPECT_EQ(cfg.package.product_name, "Brindlex");
  EXPECT_EQ(cfg.package.version, "1.0.1");
  EXPECT_EQ(cfg.package.description, "Brindlex — Minimalist Manga & Comic Page Layout Studio");
  ASSERT_EQ(cfg.windows.size(), 1u);
  const auto& w = cfg.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Brindlex");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1440, 900));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(1024, 680));
  EXPECT_EQ(cfg.default_icon.width, 32);
  EXPECT_EQ(cfg.default_icon.height, 32);
  // 32 * 32 pixels of 4 bytes each.
  EXPECT_EQ(cfg.default_icon.rgba.size(), 4096u);

  ASSERT_EQ(cfg.permissions.grants.size(), 1u);
  const auto& g = cfg.permissions.grants[0];
  EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "live-preview"}));
  std::set<std::string> cmds(g.commands.begin(), g.commands.end());
  // The set drops duplicates, so this counts distinct commands; a grant added or removed that the
  // two lists below do not name still changes the count.
  EXPECT_EQ(cmds.size(), 96u);
  for (const char* allowed :
       {"plugin:event|listen", "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|scale_factor",
        "plugin:window|close", "plugin:window|destroy", "plugin:opener|open_url"})
    EXPECT_TRUE(cmds.count(allowed)) << allowed;
  for (const char* refused :
       {"plugin:window|set_title", "plugin:window|set_size", "plugin:window|set_position", "plugin:window|set_focus",
        "plugin:webview|create_webview_window", "plugin:opener|open_path"})
    EXPECT_FALSE(cmds.count(refused)) << refused;
  EXPECT_EQ(cfg.permissions.opener_url_scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(Startup, ContextPanicExitsWith101BeforeAnyWindow) {
  // The threadsafe style re-runs the test binary for the child instead of continuing from a plain
  // fork, which matters when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_context_on_thread([]() -> fw::AppConfig { throw std::runtime_error("broken table"); }),
              ::testing::ExitedWithCode(101), "application context panicked during creation");
}

TEST(Startup, ContextThreadHasEightMebibyteStack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Threads get a small stack by default in the child, so a builder that
  // needs 6 MiB runs only when its thread has a stack of its own size.
  EXPECT_EXIT(
      {
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 256 * 1024);
        pthread_setattr_default_np(&small);
        auto cfg = build_context_on_thread([] {
          // 6 MiB lies above the 256 KiB default and below 8 MiB. Writing both ends through
          // volatile makes the array really use the stack; on too small a stack the child dies by
          // a signal, which is not exit code 0.
          volatile char big[6 * 1024 * 1024];
          big[0] = 1;
          big[sizeof big - 1] = 2;
          return app_context();
        });
        std::_Exit(cfg && cfg->windows.at(0).label == "main" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bx

namespace bx {
namespace {

TEST(Startup, ClosedStandardStreamsReopenOnNullDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Descriptor 1 stays open, so the closed numbers are not adjacent and each has to be filled on
  // its own.
  EXPECT_EXIT(
      {
        close(0);
        close(2);
        reopen_closed_std_streams();
        // A write to the reopened stream must succeed, and no other descriptor took its number.
        bool ok = fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1 && write(2, "x", 1) == 1;
        char buf[1];
        ok = ok && read(0, buf, 1) == 0;  // the null device reads as end of file
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bx

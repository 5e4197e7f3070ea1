// What the web views may navigate to and what the app's scheme answers.
#include "framework/navigation.h"

#include <gtest/gtest.h>

#include "framework/bridge.h"
#include "framework/plugins.h"

namespace bx::fw {
namespace {

// The address must name the app's page by `/` or `/index.html`; a query or fragment does not
// matter. A longer path such as `/index.html/x` is refused, so a prefix match would not do.
TEST(Navigation, OnlyTheAppPageIsEverShown) {
  struct Case {
    const char* uri;
    NavigationKind kind;
    // The expected answers with the last argument of navigation_allowed false and true. They
    // differ just for reload and history, which a test build permits.
    bool product, test_build;
  } cases[] = {
      {"brindlex://localhost/index.html", NavigationKind::load, true, true},
      {"brindlex://localhost/", NavigationKind::load, true, true},
      {"brindlex://localhost/index.html?mode=preview", NavigationKind::load, true, true},
      {"brindlex://localhost/index.html#top", NavigationKind::load, true, true},
      // A reload or a step back would drop the user's unsaved work.
      {"brindlex://localhost/index.html", NavigationKind::reload, false, true},
      {"brindlex://localhost/index.html", NavigationKind::history, false, true},
      // Not a page of the app (404), or not the app at all.
      {"brindlex://localhost/other", NavigationKind::load, false, false},
      {"brindlex://localhost/index.htm", NavigationKind::load, false, false},
      {"brindlex://localhost/index.html/x", NavigationKind::load, false, false},
      {"brindlex://localhost/assets/index.js", NavigationKind::load, false, false},
      {"brindlex://localhost.evil/index.html", NavigationKind::load, false, false},
      {"brindlex://other/index.html", NavigationKind::load, false, false},
      {"about:srcdoc", NavigationKind::load, false, false},
      {"about:blank", NavigationKind::load, false, false},
      {"javascript:alert(1)", NavigationKind::load, false, false},
      {"data:text/html,<p>x</p>", NavigationKind::load, false, false},
      {"file:///etc/passwd", NavigationKind::load, false, false},
      {"https://example.com/", NavigationKind::load, false, false},
      {"mailto:a@b.c", NavigationKind::load, false, false},
      {"", NavigationKind::load, false, false},
  };
  for (const auto& c : cases) {
    // Each row is asked twice, so a row that is refused in both columns shows that the test build
    // does not widen the set of addresses.
    EXPECT_EQ(navigation_allowed(c.uri, c.kind, false), c.product) << c.uri;
    EXPECT_EQ(navigation_allowed(c.uri, c.kind, true), c.test_build) << c.uri;
  }
}

TEST(Navigation, OnlyFileAddressesAreLeftToTheEnginesDropHandling) {
  // The scheme is matched without regard to case, and a single slash after the colon is enough.
  for (const char* uri : {"file:///home/a/b.png", "FILE:///x", "File:/x"}) EXPECT_TRUE(droppable_uri(uri)) << uri;
  // A leading blank is not skipped, and text shorter than the scheme, such as `fil`, must be
  // handled without reading past its end.
  for (const char* uri : {"javascript:alert(1)", "about:srcdoc", "brindlex://localhost/index.html", "https://x/",
                          "mailto:a@b.c", " file:///x", "fil", ""})
    EXPECT_FALSE(droppable_uri(uri)) << uri;
}

// Three things must hold together: the object belongs to the app's origin, the asking page is the
// app's page, and the trigger is a navigation by the page.
TEST(Downloads, OnlyObjectAddressesOfTheAppAskedForByTheAppPage) {
  constexpr const char* app = "brindlex://localhost/index.html";
  // An accepted address that later rows reuse while changing the page or the trigger, so their
  // refusal can come from that change alone. An address that ends right after the origin's slash
  // names no object and is refused.
  constexpr const char* blob = "blob:brindlex://localhost/0b7e4c1a-2f9d-4e55-9a31-6c2f0d8e1b47";
  using T = DownloadTrigger;
  struct Case {
    const char *uri, *page;
    T trigger;
    bool allowed;
  } cases[] = {
      {blob, app, T::page_navigation, true},
      {blob, "brindlex://localhost/", T::page_navigation, true},
      {blob, "brindlex://localhost/index.html?mode=preview", T::page_navigation, true},
      {"BLOB:brindlex://localhost/0b7e4c1a", app, T::page_navigation, true},
      {"blob:brindlex://localhost/0b7e4c1a#frag", app, T::page_navigation, true},
      // A response the engine would save rather than show is never saved.
      {blob, app, T::response, false},
      // Not asked for by the app's page.
      {blob, "", T::page_navigation, false},
      {blob, "about:blank", T::page_navigation, false},
      {blob, "brindlex://localhost/assets/index.js", T::page_navigation, false},
      {blob, "https://example.com/", T::page_navigation, false},
      // Objects of another origin, or of none.
      {"blob:https://example.com/0b7e4c1a", app, T::page_navigation, false},
      {"blob:null/0b7e4c1a", app, T::page_navigation, false},
      {"blob:brindlex://localhost.evil/0b7e4c1a", app, T::page_navigation, false},
      {"blob:brindlex://localhost:8080/0b7e4c1a", app, T::page_navigation, false},
      {"blob:brindlex://other/0b7e4c1a", app, T::page_navigation, false},
      {"blob:file:///tmp/0b7e4c1a", app, T::page_navigation, false},
      {"blob:brindlex://localhost/", app, T::page_navigation, false},
      {"blob:", app, T::page_navigation, false},
      // Not an object address at all, the app's own resources included.
      {"data:application/octet-stream;base64,AAEC", app, T::page_navigation, false},
      {"http://example.com/x.zorv", app, T::page_navigation, false},
      {"https://example.com/x.zorv", app, T::page_navigation, false},
      {"file:///etc/passwd", app, T::page_navigation, false},
      {"brindlex://localhost/index.html", app, T::page_navigation, false},
      {"brindlex://localhost/assets/index.js", app, T::response, false},
      {"javascript:alert(1)", app, T::page_navigation, false},
      {" blob:brindlex://localhost/0b7e4c1a", app, T::page_navigation, false},
      {"", app, T::page_navigation, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_allowed(c.uri, c.page, c.trigger), c.allowed)
        << c.uri << " from " << c.page << (c.trigger == T::response ? " (response)" : "");
}

// What follows the last slash or backslash is kept, then leading dots and blanks and trailing
// blanks go: `... . x.zorv ` becomes `x.zorv`. If nothing is left, as with `a/..`, the name falls
// back to `download`.
TEST(Downloads, TheSavePanelProposesAPlainFileName) {
  struct Case {
    std::string suggested, proposed;
  } cases[] = {
      {"x.zorv", "x.zorv"},
      {"My Book 1.zorv", "My Book 1.zorv"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.zorv", "\xE6\x97\xA5\xE6\x9C\xAC.zorv"},
      // Folders go, whichever way they are written.
      {"a/../x.zorv", "x.zorv"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\x.zorv", "x.zorv"},
      {"a/b\\c.zorv", "c.zorv"},
      // No hidden files, no names made of dots or white space alone.
      {".bashrc", "bashrc"},
      {"... . x.zorv ", "x.zorv"},
      {"a/..", "download"},
      {"x.zorv/", "download"},
      {"..", "download"},
      {" \t ", "download"},
      {"", "download"},
      // Control characters are dropped; broken UTF-8 is repaired.
      {"a\nb\rc\x01\x7f.zorv", "abc.zorv"},
      {"\n/\x1b", "download"},
      {"x\xFF.zorv", "x\xEF\xBF\xBD.zorv"},
  };
  // In the last row the stray byte FF turns into the three-byte replacement character, so the
  // proposed name is longer than the suggested one.
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.proposed) << c.suggested;
}

TEST(Downloads, ALongNameIsShortenedToWhatAFileSystemTakesKeepingItsExtension) {
  const std::string stem(300, 'a');
  // The limit is 255 bytes for the whole name. The extension takes 5 of them with its dot, which
  // leaves 250 for the stem.
  EXPECT_EQ(download_file_name(stem + ".zorv"), std::string(250, 'a') + ".zorv");
  EXPECT_EQ(download_file_name(stem), std::string(255, 'a'));
  // Never in the middle of a character: 100 three-byte characters are 300 bytes.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE6\x97\xA5";
  std::string shortened = download_file_name(wide + ".zorv");
  EXPECT_LE(shortened.size(), 255u);
  // The stem may use 250 bytes, but 250 is not a multiple of 3. One byte is given up, leaving 83
  // characters in 249 bytes, and the extension brings the name to 254.
  EXPECT_EQ(shortened.size(), 250u - 250u % 3 + 5) << shortened;
  EXPECT_TRUE(shortened.ends_with(".zorv"));
  // A second pass would replace a character cut in half and so change the name. Getting the same
  // name back shows that the cut fell between characters.
  EXPECT_EQ(download_file_name(shortened), shortened) << "a shortened name is valid UTF-8";
  // An "extension" as long as the name is no extension: the tail is cut.
  std::string long_ext = "a." + std::string(300, 'b');
  // The name is 302 bytes, and keeping the extension would leave no room for a stem. The first 255
  // bytes stay: `a.` and 253 of the b's.
  EXPECT_EQ(download_file_name(long_ext), long_ext.substr(0, 255));
}

// The host must match exactly, so `LOCALHOST.` is refused. POST is routed for the ipc path and GET
// is not, while the resource and picture rows work the other way round. A query is cut off before
// the path is used.
TEST(Scheme, RoutesByHostMethodAndPath) {
  using K = SchemeRoute::Kind;
  struct Case {
    const char *host, *method, *path;
    K kind;
    // For pictures this is the id with its prefix removed, so `/picture/ab12-3?x` gives `ab12-3`.
    // For resources it is the full path, with `/` and the empty path turned into `/index.html`.
    const char* resource;
  } cases[] = {
      {"localhost", "GET", "/index.html", K::resource, "/index.html"},
      {"localhost", "HEAD", "/index.html", K::resource, "/index.html"},
      {"localhost", "GET", "/", K::resource, "/index.html"},
      {"localhost", "GET", "", K::resource, "/index.html"},
      {"localhost", "GET", "/assets/a.js?v=1", K::resource, "/assets/a.js"},
      {"localhost", "POST", "/__brindlex__/ipc", K::ipc, ""},
      {"localhost", "GET", "/__brindlex__/ipc", K::not_found, ""},
      {"localhost", "POST", "/index.html", K::not_found, ""},
      {"localhost", "PUT", "/index.html", K::not_found, ""},
      {"localhost", "DELETE", "/index.html", K::not_found, ""},
      {"", "GET", "/index.html", K::not_found, ""},
      {"other", "GET", "/index.html", K::not_found, ""},
      {"other", "POST", "/__brindlex__/ipc", K::not_found, ""},
      {"LOCALHOST.", "GET", "/index.html", K::not_found, ""},
      {"localhost", "GET", "/picture/ab12-3", K::picture, "ab12-3"},
      {"localhost", "GET", "/picture/ab12-3?x", K::picture, "ab12-3"},
      {"localhost", "GET", "/picture-text/ab12-3", K::picture_text, "ab12-3"},
      {"localhost", "POST", "/picture/ab12-3", K::not_found, ""},
      {"other", "GET", "/picture/ab12-3", K::not_found, ""},
  };
  for (const auto& c : cases) {
    SchemeRoute r = route_scheme_request(c.host, c.method, c.path);
    EXPECT_EQ(r.kind, c.kind) << c.host << " " << c.method << " " << c.path;
    // The path is compared just for routes that carry one; for ipc and not_found the empty column
    // in the table is a filler and is not checked.
    if (c.kind != K::not_found && c.kind != K::ipc) {
      EXPECT_EQ(r.path, c.resource) << c.path;
    }
  }
}

TEST(Scheme, CommandNamesDecodeWholeNulIncluded) {
  EXPECT_EQ(percent_decode("get_app_info"), "get_app_info");
  // The decoded NUL stays in the result, so the length is given to build the expected 3 bytes.
  // Ending the name there would turn it into a different command name.
  EXPECT_EQ(percent_decode("a%00b"), std::string("a\0b", 3));
  // Hex digits count in either case, and an encoded slash is decoded like any other byte.
  EXPECT_EQ(percent_decode("%E6%97%A5%2f"), "\xE6\x97\xA5/");
  // A percent sign without two hex digits after it makes the whole decode fail with nullopt,
  // rather than passing the broken part through as text.
  for (const char* bad : {"%", "%4", "%zz", "a%0", "%g0"}) EXPECT_EQ(percent_decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace bx::fw

// What the web views may navigate to and what the app's scheme answers.
#include "framework/navigation.h"

#include <gtest/gtest.h>

#include "framework/bridge.h"
#include "framework/plugins.h"

namespace bx::fw {
namespace {

TEST(Navigation, OnlyTheAppPageIsEverShown) {
  struct Case {
    const char* uri;
    NavigationKind kind;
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
    EXPECT_EQ(navigation_allowed(c.uri, c.kind, false), c.product) << c.uri;
    EXPECT_EQ(navigation_allowed(c.uri, c.kind, true), c.test_build) << c.uri;
  }
}

TEST(Navigation, OnlyFileAddressesAreLeftToTheEnginesDropHandling) {
  for (const char* uri : {"file:///home/a/b.png", "FILE:///x", "File:/x"}) EXPECT_TRUE(droppable_uri(uri)) << uri;
  for (const char* uri : {"javascript:alert(1)", "about:srcdoc", "brindlex://localhost/index.html", "https://x/",
                          "mailto:a@b.c", " file:///x", "fil", ""})
    EXPECT_FALSE(droppable_uri(uri)) << uri;
}

TEST(Scheme, RoutesByHostMethodAndPath) {
  using K = SchemeRoute::Kind;
  struct Case {
    const char *host, *method, *path;
    K kind;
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
  };
  for (const auto& c : cases) {
    SchemeRoute r = route_scheme_request(c.host, c.method, c.path);
    EXPECT_EQ(r.kind, c.kind) << c.host << " " << c.method << " " << c.path;
    if (c.kind == K::resource) {
      EXPECT_EQ(r.path, c.resource) << c.path;
    }
  }
}

TEST(Scheme, CommandNamesDecodeWholeNulIncluded) {
  EXPECT_EQ(percent_decode("get_app_info"), "get_app_info");
  EXPECT_EQ(percent_decode("a%00b"), std::string("a\0b", 3));
  EXPECT_EQ(percent_decode("%E6%97%A5%2f"), "\xE6\x97\xA5/");
  for (const char* bad : {"%", "%4", "%zz", "a%0", "%g0"}) EXPECT_EQ(percent_decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace bx::fw

// The bridge's checks and the framework commands, driven without a window
// system through a recording host.
#include "framework/bridge.h"

#include <gtest/gtest.h>

#include <map>

#include "app/permissions.h"
#include "framework/invocation.h"
#include "framework/plugins.h"

namespace bx::fw {
namespace {

// A marker is an object whose one member is `$text` with an index into the list, and it is swapped
// for that text written as a JSON string. The third row uses index 1 twice, so a text is not used
// up by its first marker. Index 2 is out of range for two texts, and the last row holds a marker
// inside a string literal, which must not be touched.
TEST(EmbedTexts, PutsEachTextBackAsAJsonString) {
  const std::vector<std::string> texts = {"a \"quoted\"\n漢字", ""};
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"a":1})", R"({"a":1})"},
      {R"({"jsonPayload":{"$text":0},"isArchive":false})", R"({"jsonPayload":"a \"quoted\"\n漢字","isArchive":false})"},
      {R"([{"$text":1},{"$text":0},{"$text":1}])", R"(["","a \"quoted\"\n漢字",""])"},
      // What is not a marker of a text that came stays as it is.
      {R"({"x":{"$text":2}})", R"({"x":{"$text":2}})"},
      {R"({"x":{"$text":0,"y":1}})", R"({"x":{"$text":0,"y":1}})"},
      {R"({"x":{"$text":})", R"({"x":{"$text":})"},
      {R"({"x":{"$text":99999999999999999999}})", R"({"x":{"$text":99999999999999999999}})"},
      {R"({"s":"{\"$text\":0}"})", R"({"s":"{\"$text\":0}"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(embed_texts(c.json, texts), c.want) << c.json;
}

TEST(AppOrigin, OnlyTheAppHostWithoutPortOrUser) {
  struct Case {
    const char* uri;
    bool app;
  } cases[] = {
      {"brindlex://localhost/index.html", true},
      {"brindlex://localhost/index.html?mode=preview", true},
      {"brindlex://localhost/", true},
      {"brindlex://localhost", false},  // WebKit always adds the slash
      {"brindlex://localhost.evil/", false},
      {"brindlex://localhost:8080/", false},
      {"brindlex://user@localhost/", false},
      {"brindlex://other/", false},
      {"https://localhost/", false},
      {"BRINDLEX://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.app) << c.uri;
}

TEST(BridgeKey, MatchesOnlyTheWholeKey) {
  const std::string key = "rr91qmLC>F=^5bu1bo(q";
  EXPECT_TRUE(key_matches(key, key));
  // The key is 20 characters long, so this drops just the last one. Together with the next line it
  // rules out a comparison that stops at the end of the shorter string.
  EXPECT_FALSE(key_matches(key.substr(0, 19), key));
  EXPECT_FALSE(key_matches(key + "x", key));
  // Same length, and different only in the case of the last character, so the comparison has to
  // reach the end and keep case.
  EXPECT_FALSE(key_matches("rr91qmLC>F=^5bu1bo(Q", key));
  EXPECT_FALSE(key_matches("", key));
  EXPECT_FALSE(key_matches("", ""));  // no key configured accepts nothing
}

TEST(Envelope, HeaderLineThenArguments) {
  // The real line feed divides the header from the arguments. The `\\n` further on is a backslash
  // and an n inside a JSON string, so it does not count as a second divider.
  auto e = parse_envelope("[\"k\\\"ey\",42,\"get_app_info\"]\n{\"a\":\"x\\ny\"}");
  ASSERT_TRUE(e);
  // The header is decoded as JSON, so the escaped quote arrives as a bare one. The arguments are
  // handed on as raw text with their escapes still in place, to be parsed later.
  EXPECT_EQ(e->key, "k\"ey");
  EXPECT_EQ(e->id, 42u);
  EXPECT_EQ(e->name, "get_app_info");
  EXPECT_EQ(e->args, "{\"a\":\"x\\ny\"}");

  // The header must be an array of exactly three elements: a string key, a non-negative integer id
  // and the command name. Each row breaks one of these rules or the framing around them.
  const char* malformed[] = {
      "[\"k\",1,\"n\"]",        // no newline
      "[\"k\",1]\n{}",          // too short
      "[\"k\",1,\"n\",2]\n{}",  // too long
      "[\"k\",-1,\"n\"]\n{}",   // negative id
      "[1,1,\"n\"]\n{}",        // key not a string
      "{\"k\":1}\n{}",          // not an array
      "[\"k\",1,\"n\"\n{}",     // broken header
  };
  for (const char* m : malformed) EXPECT_FALSE(parse_envelope(m)) << m;
}

TEST(Envelope, NameKeepsWhatFollowsANul) {
  auto e = parse_envelope("[\"k\",1,\"get_app_info\\u0000x\"]\n{}");
  ASSERT_TRUE(e);
  // The length is given because a std::string built from a bare literal would stop at the NUL: 12
  // characters of name, the NUL and the x make 14. Cut short, the name would equal that of a real
  // command.
  EXPECT_EQ(e->name, std::string("get_app_info\0x", 14));
}

TEST(PageErrorText, NulIsEscapedSoTheWholeTextArrives) {
  EXPECT_EQ(page_error_text("plain text"), "plain text");
  EXPECT_EQ(page_error_text(std::string("a\0b\0", 4)), "a\\u0000b\\u0000");
  // The command name passes through the same escaping before it is put into the message, so the
  // words after the name are not lost.
  EXPECT_EQ(not_found_text(std::string("x\0y", 3)), "Command x\\u0000y not found");
}

TEST(OpenerScope, OnlyWebMailAndPhoneAddresses) {
  PermissionTable table = permission_tables();
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b#c", true},  {"http://example.com", true},
      {"mailto:someone@example.com", true}, {"tel:+81-3-1234-5678", true},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"data:text/html,x", false},          {"brindlex://localhost/index.html", false},
      {"ftp://example.com", false},         {"HTTPS://example.com", false},  // pages send the parsed, lower-case form
      {"https://exa mple.com", false},      {"https://example.com/\n", false},
      {"xhttps://example.com", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_in_scope(table, c.url), c.allowed) << c.url;
}

TEST(Glob, StarsMatchAnyRun) {
  // The first star takes `XX` and the second takes `Y`. The pattern has to cover the whole text,
  // not just part of it.
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYc"));
  EXPECT_TRUE(glob_match("*", ""));
  // A star may match nothing, so both stars here are empty and the text ends right after the `a`.
  EXPECT_TRUE(glob_match("a**", "a"));
  EXPECT_FALSE(glob_match("a*b", "aXXc"));
  // Pattern characters left over at the end of the text are a mismatch, unless they are stars as
  // in the lines above.
  EXPECT_FALSE(glob_match("abc", "ab"));
}

// Records what the framework commands ask of the window system.
class FakeHost final : public PluginHost {
 public:
  // This map decides which windows exist. The two sizes differ so that an answer shows which
  // window was measured.
  std::map<std::string, PhysicalSize> windows{{"main", {2880, 1800}}, {"live-preview", {960, 760}}};
  std::vector<std::string> emitted, opened, closed, destroyed;
  // While empty, open_uri reports success. Once a test sets it, later calls fail with this text.
  std::optional<std::string> open_error;

  // The map compares std::string keys without a transparent comparator, so the view must be copied
  // into a string for the lookup.
  bool has_window(std::string_view l) override { return windows.count(std::string(l)) != 0; }
  std::optional<PhysicalPosition> outer_position(std::string_view l) override {
    if (!has_window(l)) return std::nullopt;
    // The negative x checks that a window partly off the left edge keeps its sign on the way to
    // JSON.
    return PhysicalPosition{-20, 40};
  }
  std::optional<PhysicalSize> inner_size(std::string_view l) override {
    // This check has to come before the lookup: operator[] would insert a zero-sized entry for an
    // unknown label, and has_window would report that window as present from then on.
    if (!has_window(l)) return std::nullopt;
    return windows[std::string(l)];
  }
  std::optional<PhysicalSize> outer_size(std::string_view l) override { return inner_size(l); }
  std::optional<double> scale_factor(std::string_view l) override {
    if (!has_window(l)) return std::nullopt;
    return 2.0;
  }
  std::optional<std::string> title(std::string_view l) override {
    if (!has_window(l)) return std::nullopt;
    return "Brindlex";
  }
  bool request_close(std::string_view l) override {
    // The label is recorded before the window is looked up, so a request for an unknown window
    // shows up in the list too. destroy works the same way.
    closed.emplace_back(l);
    return has_window(l);
  }
  bool destroy(std::string_view l) override {
    destroyed.emplace_back(l);
    return has_window(l);
  }
  void emit(std::string_view t, std::string_view e, std::string p) override {
    // The three parts are joined with bars so a test can compare one string. An event without a
    // target starts with a bar, as in `|e|...`.
    emitted.push_back(std::string(t) + "|" + std::string(e) + "|" + p);
  }
  std::optional<std::string> open_uri(const std::string& uri) override {
    // The address is recorded even when open_error makes the call fail, so an address in `opened`
    // means the call got as far as the host, not that it succeeded.
    opened.push_back(uri);
    return open_error;
  }
};

// GoogleTest builds a new fixture object for each test, so listeners and recordings never carry
// over between tests. Within one test they add up from call to call.
struct Fixture : ::testing::Test {
  PermissionTable table = permission_tables();
  EventRegistry events;
  FakeHost host;
  // Goes through call_plugin with the real permission table, so a test exercises the permission
  // check as well as the command. `window` is the label of the calling window, not necessarily the
  // one acted on.
  PluginAnswer call(const std::string& name, const std::string& args, const std::string& window = "main") {
    return call_plugin(table, events, host, window, name, make_payload(args));
  }
};

using Plugins = Fixture;

// The caller's own window is the default target and a `label` argument overrides it: live-preview
// gets 960 by 760 for itself but 2880 by 1800 when it names main. `text` holds JSON when `ok` is
// true and a plain message when it is false, which is why the title comes back in quotes.
TEST_F(Plugins, AnswersAndRefusals) {
  struct Case {
    const char* window;
    const char* name;
    const char* args;
    bool ok;
    const char* text;
  } cases[] = {
      {"main", "plugin:window|inner_size", "{}", true, R"({"width":2880,"height":1800})"},
      {"live-preview", "plugin:window|inner_size", "{}", true, R"({"width":960,"height":760})"},
      {"live-preview", "plugin:window|inner_size", R"({"label":"main"})", true, R"({"width":2880,"height":1800})"},
      {"main", "plugin:window|outer_position", "{}", true, R"({"x":-20,"y":40})"},
      {"main", "plugin:window|scale_factor", "{}", true, "2.0"},
      {"main", "plugin:window|title", "{}", true, "\"Brindlex\""},
      {"main", "plugin:window|inner_size", R"({"label":"gone"})", false, "window not found"},
      // Not granted: refused before anything runs.
      {"main", "plugin:window|set_title", R"({"value":"x"})", false,
       "command `plugin:window|set_title` is not allowed for window `main`: the permission table does not grant it"},
      {"main", "plugin:window|set_size", "{}", false,
       "command `plugin:window|set_size` is not allowed for window `main`: the permission table does not grant it"},
      {"main", "plugin:webview|create_webview_window", "{}", false,
       "command `plugin:webview|create_webview_window` is not allowed for window `main`: the permission table does "
       "not grant it"},
      {"other", "plugin:window|inner_size", "{}", false,
       "command `plugin:window|inner_size` is not allowed for window `other`: the permission table does not grant "
       "it"},
      // Granted but not built: not found.
      {"main", "plugin:menu|new", "{}", false, "Command plugin:menu|new not found"},
      {"main", "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", false,
       "Not allowed to open url file:///etc/passwd"},
      {"main", "plugin:opener|open_url", R"j({"url":"javascript:alert(1)"})j", false,
       "Not allowed to open url javascript:alert(1)"},
      {"main", "plugin:opener|open_url", "{}", false,
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key "
       "url"},
      {"main", "plugin:event|emit", R"({"event":"bad name"})", false,
       "invalid args `event` for command `plugin:event|emit`: event names may only hold letters, digits, `-`, `/`, "
       "`:` and `_`"},
  };
  for (const auto& c : cases) {
    PluginAnswer a = call(c.name, c.args, c.window);
    EXPECT_EQ(a.ok, c.ok) << c.window << " " << c.name;
    EXPECT_EQ(a.text, c.text) << c.window << " " << c.name;
  }
  // The open_url rows above are all refusals, so none of them may have reached the host.
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(Plugins, HostileArgumentsAreAnsweredWhole) {
  struct Case {
    // A std::string rather than a char pointer, so that a name can hold a NUL. The first row is 24
    // characters of a granted command plus the NUL and an x, and it must be refused as the
    // 26-character name it is.
    std::string name;
    std::string args;
    bool ok;
    std::string text;
  } cases[] = {
      {std::string("plugin:window|inner_size\0x", 26), "{}", false,
       "command `plugin:window|inner_size\\u0000x` is not allowed for window `main`: the permission table does not "
       "grant it"},
      {"plugin:opener|open_url", R"({"url":"https://example.com/\u0000x"})", false,
       "Not allowed to open url https://example.com/\\u0000x"},
      {"plugin:window|inner_size", R"({"label":"main\u0000x"})", false, "window not found"},
      {"plugin:window|inner_size", R"({"n":18446744073709551616,"s":"\ud800"})", true,
       R"({"width":2880,"height":1800})"},
      {"plugin:event|listen", R"({"event":"e","handler":18446744073709551616})", false,
       "invalid args `handler` for command `plugin:event|listen`: invalid value: integer `18446744073709551616`, "
       "expected u32"},
  };
  // A label with a NUL in it must not match `main`. Odd values in members the command does not
  // read, such as 2^64 or a lone surrogate, do not make it fail, but the same number as a
  // `handler` is refused and quoted in full.
  for (const auto& c : cases) {
    PluginAnswer a = call(c.name, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.args;
    EXPECT_EQ(a.text, c.text) << c.args;
  }
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(Plugins, OpenerHandsInScopeAddressesToTheSystem) {
  EXPECT_TRUE(call("plugin:opener|open_url", R"({"url":"https://example.com/"})").ok);
  // Set between the two calls, so the first address opens and the second passes the scope check
  // but fails in the host.
  host.open_error = "no handler";
  PluginAnswer a = call("plugin:opener|open_url", R"({"url":"mailto:a@b.c"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to open url mailto:a@b.c: no handler");
  // Both addresses arrive unchanged and in order. The failed one is listed as well, which shows
  // that its error came from the host and not from the scope check.
  EXPECT_EQ(host.opened, (std::vector<std::string>{"https://example.com/", "mailto:a@b.c"}));
}

TEST_F(Plugins, ListenersAreKeptPerWindow) {
  // The handler number given here is the one later passed as `eventId` to unlisten. Two handlers
  // for one event let the test remove them one at a time.
  ASSERT_TRUE(call("plugin:event|listen", R"({"event":"brindlex://preview-sync","handler":3})", "live-preview").ok);
  ASSERT_TRUE(call("plugin:event|listen", R"({"event":"brindlex://preview-sync","handler":4})", "live-preview").ok);
  EXPECT_TRUE(events.has_listener("live-preview", "brindlex://preview-sync"));
  EXPECT_FALSE(events.has_listener("main", "brindlex://preview-sync"));
  // Another window's unlisten does not touch these.
  ASSERT_TRUE(call("plugin:event|unlisten", R"({"event":"brindlex://preview-sync","eventId":3})", "main").ok);
  ASSERT_TRUE(call("plugin:event|unlisten", R"({"event":"brindlex://preview-sync","eventId":3})", "live-preview").ok);
  // Handler 4 is still registered, so the event counts as listened to until the last handler of
  // that window goes.
  EXPECT_TRUE(events.has_listener("live-preview", "brindlex://preview-sync"));
  ASSERT_TRUE(call("plugin:event|unlisten", R"({"event":"brindlex://preview-sync","eventId":4})", "live-preview").ok);
  EXPECT_FALSE(events.has_listener("live-preview", "brindlex://preview-sync"));
}

TEST_F(Plugins, EmitCarriesThePayloadAsJson) {
  // Sent from live-preview because that window alone may send this event. It has no payload, which
  // is expected to arrive as the JSON value null.
  ASSERT_TRUE(call("plugin:event|emit", R"({"event":"brindlex://preview-ready"})", "live-preview").ok);
  ASSERT_TRUE(call("plugin:event|emit", R"({"event":"e","payload":{"x":1,"s":"a\"b"}})").ok);
  ASSERT_TRUE(call("plugin:event|emit_to", R"({"target":"main","event":"brindlex://preview-bounds","payload":[1]})",
                   "live-preview")
                  .ok);
  // emit passes an empty target and emit_to passes the named one. The payload keeps its JSON
  // escapes, so `a\"b` is not unescaped on the way.
  EXPECT_EQ(host.emitted, (std::vector<std::string>{"|brindlex://preview-ready|null", R"(|e|{"x":1,"s":"a\"b"})",
                                                    "main|brindlex://preview-bounds|[1]"}));
}

// The application's own events cannot be forged by a page; the live
// preview's are taken only from the window that sends them.
TEST_F(Plugins, PagesCannotSendTheApplicationsOwnEvents) {
  struct Case {
    const char *window, *name, *event;
    bool ok;
  } cases[] = {
      {"main", "plugin:event|emit", "brindlex://drag-drop", false},
      {"main", "plugin:event|emit_to", "brindlex://asset-changed", false},
      {"live-preview", "plugin:event|emit", "brindlex://close-requested", false},
      {"main", "plugin:event|emit", "brindlex://window-moved", false},
      {"main", "plugin:event|emit", "brindlex://window-resized", false},
      {"main", "plugin:event|emit", "brindlex://anything-else", false},
      {"main", "plugin:event|emit", "brindlex://preview-sync", true},
      {"live-preview", "plugin:event|emit", "brindlex://preview-sync", false},
      {"live-preview", "plugin:event|emit_to", "brindlex://preview-ready", true},
      {"main", "plugin:event|emit_to", "brindlex://preview-ready", false},
      {"live-preview", "plugin:event|emit", "brindlex://preview-bounds", true},
      {"main", "plugin:event|emit", "brindlex://preview-bounds", false},
      {"main", "plugin:event|emit", "e2e:ping", true},
  };
  for (const auto& c : cases) {
    // Cleared for each row so that the size checked below counts this row's event alone.
    host.emitted.clear();
    // One argument string serves both commands, since emit accepts the extra `target` member.
    std::string args = std::string(R"({"target":"main","event":")") + c.event + "\"}";
    PluginAnswer a = call(c.name, args, c.window);
    EXPECT_EQ(a.ok, c.ok) << c.window << " " << c.event << ": " << a.text;
    // A refusal must also keep the event from the host, not just answer with an error.
    EXPECT_EQ(host.emitted.size(), c.ok ? 1u : 0u) << c.event;
  }
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"brindlex://drag-drop"})").text,
            "the event brindlex://drag-drop is the application's own: pages cannot send it");
  // `call` defaults to the main window, which makes this a known event from the wrong sender. It
  // gets a different message from a name that no page may send.
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"brindlex://preview-ready"})").text,
            "the event brindlex://preview-ready is sent only by the `live-preview` window");
}

TEST_F(Plugins, CloseAndDestroyTargetTheCallerUnlessLabelled) {
  // No label is given, so the window that closes is the caller, live-preview.
  EXPECT_TRUE(call("plugin:window|close", "{}", "live-preview").ok);
  EXPECT_TRUE(call("plugin:window|destroy", R"({"label":"live-preview"})", "main").ok);
  // Comparing the whole lists also shows that close did not destroy anything and that destroy did
  // not pass through a close request.
  EXPECT_EQ(host.closed, std::vector<std::string>{"live-preview"});
  EXPECT_EQ(host.destroyed, std::vector<std::string>{"live-preview"});
}

}  // namespace
}  // namespace bx::fw

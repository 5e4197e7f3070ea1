// The live-preview window's commands: the window each argument object asks
// for, and what the two commands do with the window system.
#include "app/preview_window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../support/call.h"
#include "../support/platform.h"

namespace bx {
namespace {

using Monitors = std::vector<fw::MonitorArea>;
// An empty list stands for monitors that could not be found out; positions are then only limited
// in range, not moved onto a screen. The cases keep pointers to these lists, so the lists must
// live as long as the program.
const Monitors kNone;
const Monitors kOne = {{0, 0, 1920, 1200}};
// Side by side: the second covers x 1920 to 3200 and is shorter than the first, 1024 against 1200.
const Monitors kTwo = {{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}};
// The usable area starts at y 27 and still ends at 1200, since 27 + 1173 = 1200.
const Monitors kTopPanel = {{0, 27, 1920, 1173}};

// The bounds and monitors are the input; the remaining numbers are the expected result. An empty x
// or y means the config must carry no position.
struct ConfigCase {
  const char* what;
  PreviewBounds bounds;
  const Monitors* monitors;
  int width, height;
  std::optional<int> x, y;
};

class PreviewConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(PreviewConfig, SizeAndPlace) {
  const ConfigCase& c = GetParam();
  const fw::WindowConfig wc = preview_window_config(c.bounds, *c.monitors);
  EXPECT_EQ(wc.width, c.width);
  EXPECT_EQ(wc.height, c.height);
  // Compares optionals, so an expected empty value fails against any number, 0 included.
  EXPECT_EQ(wc.x, c.x);
  EXPECT_EQ(wc.y, c.y);
  // The rest never depends on the arguments.
  EXPECT_EQ(wc.label, "live-preview");
  EXPECT_EQ(wc.url, "index.html?mode=preview");
  EXPECT_EQ(wc.title, "Brindlex \u2014 Live Preview");
  EXPECT_EQ(wc.min_width, 480);
  EXPECT_EQ(wc.min_height, 360);
  EXPECT_EQ(wc.owner, "main");
}

// Converts to an empty optional of whichever number type a field has, so it serves both the bounds
// and the expected position.
const std::nullopt_t none = std::nullopt;

// Bounds are written x, y, width, height. Missing sizes become 960 by 760, and a position counts
// only when both halves are given. Halves round up, so 900.5 gives 901 while 700.49 gives 700.
// Sizes are held between the 480 by 360 minimum and 32767, positions between -32767 and 32767, so
// huge values cannot overflow an int.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PreviewConfig,
    ::testing::Values(ConfigCase{"all null", {}, &kNone, 960, 760, none, none},
                      ConfigCase{"width only", {none, none, 1200, none}, &kNone, 1200, 760, none, none},
                      ConfigCase{"height only", {none, none, none, 500}, &kNone, 960, 500, none, none},
                      ConfigCase{"x without y: size only", {100, none, 800, none}, &kNone, 800, 760, none, none},
                      ConfigCase{"y without x: size only", {none, 100, none, 600}, &kNone, 960, 600, none, none},
                      ConfigCase{"all four", {100, 80, 900, 700}, &kOne, 900, 700, 100, 80},
                      ConfigCase{"fractions round", {100.4, 80.6, 900.5, 700.49}, &kOne, 901, 700, 100, 81},
                      ConfigCase{"below the minimum", {10, 10, 100, 50}, &kOne, 480, 360, 10, 10},
                      ConfigCase{"absurd sizes", {none, none, 1e12, -1e12}, &kNone, 32767, 360, none, none},
                      ConfigCase{
                          "absurd place, no monitor known", {-1e300, 5e9, 960, 760}, &kNone, 960, 760, -32767, 32767}));

// The size is cut to the monitor first, then the window is pushed back inside it. Over the bottom
// right edge, x becomes 1920 - 960 = 960 and y becomes 1200 - 760 = 440. Across two monitors, the
// window spans x 1500 to 2460: 420 on the first and 540 on the second, so it moves to x 1920. Far
// right, it ends at 1920 + 1280 - 960 = 2240 and 1024 - 760 = 264.
INSTANTIATE_TEST_SUITE_P(
    Monitors, PreviewConfig,
    ::testing::Values(
        ConfigCase{"on the second monitor, present", {2000, 100, 960, 760}, &kTwo, 960, 760, 2000, 100},
        ConfigCase{"on a second monitor that is gone", {2000, 100, 960, 760}, &kOne, 960, 760, 960, 100},
        ConfigCase{"over the bottom right edge", {1500, 900, 960, 760}, &kOne, 960, 760, 960, 440},
        ConfigCase{"larger than the monitor", {0, 0, 2500, 1500}, &kOne, 1920, 1200, 0, 0},
        ConfigCase{"under a top panel", {10, 0, 960, 760}, &kTopPanel, 960, 760, 10, 27},
        ConfigCase{
            "across two monitors: onto the one it covers most", {1500, 100, 960, 760}, &kTwo, 960, 760, 1920, 100},
        ConfigCase{"far off: onto the nearest", {-30000, -30000, 960, 760}, &kTwo, 960, 760, 0, 0},
        ConfigCase{"far right: onto the nearest", {30000, 500, 960, 760}, &kTwo, 960, 760, 2240, 264},
        ConfigCase{"no place, too large for the primary", {none, none, 3000, 2000}, &kOne, 1920, 1200, none, none}));

TEST(PreviewConfig, MonitorsWithoutAreaAndTinyOnes) {
  const Monitors empty = {{0, 0, 0, 0}};
  auto wc = preview_window_config({5000, 5000, 960, 760}, empty);
  EXPECT_EQ(wc.x, 5000);  // as with no monitor known
  // Never below the minimum, even on a monitor smaller than it.
  const Monitors tiny = {{100, 50, 400, 300}};
  // 480 by 360 cannot fit into 400 by 300, so the window starts at the monitor's top left corner
  // and runs over its right and bottom edges.
  wc = preview_window_config({900, 900, 960, 760}, tiny);
  EXPECT_EQ(std::pair(wc.width, wc.height), std::pair(480, 360));
  EXPECT_EQ(std::pair(*wc.x, *wc.y), std::pair(100, 50));
}

class PreviewCommands : public test::PlatformTest {
 protected:
  // Besides returning the answer, checks for each call that the router knew the command and
  // answered exactly once.
  test::Answer call(const std::string& name, const std::string& args) {
    test::Dispatched d = test::call(router, name, args);
    EXPECT_TRUE(d.handled) << name;
    EXPECT_EQ(d.answer.answers, 1) << name;
    return d.answer;
  }
  // Looks the window up afresh on each call, so it gives null before the first open and again
  // after the entry is erased.
  test::FakePlatform::FakeWindow* preview() {
    auto it = platform->windows.find("live-preview");
    return it == platform->windows.end() ? nullptr : &it->second;
  }
  Router router{command_table(), 2};
};

TEST_F(PreviewCommands, OpenCreatesTheWindowOnceAndThenOnlyBringsItForward) {
  platform->monitors = kOne;
  auto a = call("open_live_preview_window", R"({"x":120,"y":80,"width":1000,"height":700})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  ASSERT_NE(preview(), nullptr);
  // Refers into the stored window, so it must not be used after the erase further down.
  const fw::WindowConfig& wc = preview()->config;
  EXPECT_EQ(std::tuple(wc.width, wc.height, wc.x, wc.y), std::tuple(1000, 700, 120, 80));
  EXPECT_EQ(wc.title, "Brindlex \u2014 Live Preview");
  EXPECT_TRUE(wc.visible && wc.focus);

  // Hidden and unfocused by hand, so that the flags checked below can only have been set by the
  // second open.
  preview()->visible = preview()->focused = false;
  a = call("open_live_preview_window", R"({"x":500,"y":500,"width":600,"height":400})");
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(platform->windows.size(), 1u);
  EXPECT_TRUE(preview()->visible);
  EXPECT_TRUE(preview()->focused);
  // The second call asked for width 600 at x 500; the first call's values must remain, as an
  // existing window is neither resized nor moved.
  EXPECT_EQ(std::tuple(preview()->config.width, preview()->config.x), std::tuple(1000, 120));

  // Once it is gone (its own close button), the next open makes a new one.
  platform->windows.erase("live-preview");
  EXPECT_EQ(call("open_live_preview_window", "{}").text, "null");
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(std::tuple(preview()->config.width, preview()->config.height, preview()->config.x),
            std::tuple(960, 760, std::optional<int>()));
}

TEST_F(PreviewCommands, ArgumentsOfTheWrongTypeTouchNoWindow) {
  // Each of the four fields gets a wrong type once: string, array, boolean and object. No window
  // may exist afterwards, so the arguments have to be checked before anything is created.
  for (const char* args : {R"({"x":"10","y":10})", R"({"y":[1]})", R"({"width":true})", R"({"height":{}})"}) {
    auto a = call("open_live_preview_window", args);
    EXPECT_FALSE(a.ok) << args;
    EXPECT_TRUE(a.text.starts_with("invalid args `")) << a.text;
    EXPECT_EQ(preview(), nullptr) << args;
  }
  // Null counts as not given, as does an absent key.
  EXPECT_EQ(call("open_live_preview_window", R"({"x":null,"y":null,"width":null,"height":null})").text, "null");
  EXPECT_EQ(preview()->config.width, 960);
}

TEST_F(PreviewCommands, CloseSendsTheNormalRequestOrDoesNothing) {
  EXPECT_EQ(call("close_live_preview_window", "{}").text, "null");
  // Closing with nothing open succeeds and must not create a window as a side effect.
  EXPECT_TRUE(platform->windows.empty());
  ASSERT_EQ(call("open_live_preview_window", "{}").text, "null");
  EXPECT_EQ(call("close_live_preview_window", "{}").text, "null");
  // Asked to close like its close button does, not destroyed.
  ASSERT_NE(preview(), nullptr);
  EXPECT_TRUE(preview()->close_requested);
}

// The window system failing in each of the ways the commands meet it.
class FailingPlatform : public test::FakePlatform {
 public:
  // All switches start off, so it behaves as the plain fake until a test sets one. Each override
  // throws before reaching the fake, so a failed call leaves the recorded windows unchanged.
  // Focusing has no switch and keeps working while showing fails.
  bool fail_create = false, fail_show = false, fail_close = false;
  void create_window(const fw::WindowConfig& config) override {
    if (fail_create) throw fw::WindowError("the display is gone");
    FakePlatform::create_window(config);
  }
  bool show_window(std::string_view label) override {
    if (fail_show) throw fw::WindowError("cannot show");
    return FakePlatform::show_window(label);
  }
  bool request_close_window(std::string_view label) override {
    if (fail_close) throw fw::WindowError("the display is gone");
    return FakePlatform::request_close_window(label);
  }
};

TEST(PreviewCommandFailures, AreAnsweredInTheirOwnWords) {
  // Held here as well as installed, so the switches can be flipped between calls on the platform
  // the commands are using.
  auto failing = std::make_shared<FailingPlatform>();
  fw::install_platform(failing);
  Router router(command_table(), 1);
  // Has to come first: once a preview exists, open takes the show path and never reaches creation.
  failing->fail_create = true;
  EXPECT_EQ(test::call(router, "open_live_preview_window", "{}").answer.text,
            "Failed creating preview window: the display is gone");
  failing->fail_create = false;
  ASSERT_EQ(test::call(router, "open_live_preview_window", "{}").answer.text, "null");
  // Showing an existing preview may fail; it is still focused and the call succeeds.
  failing->fail_show = true;
  EXPECT_EQ(test::call(router, "open_live_preview_window", "{}").answer.text, "null");
  EXPECT_TRUE(failing->windows.at("live-preview").focused);
  failing->fail_close = true;
  EXPECT_EQ(test::call(router, "close_live_preview_window", "{}").answer.text,
            "Failed closing preview window: the display is gone");

  // Without a window system at all.
  fw::install_platform(nullptr);
  EXPECT_EQ(test::call(router, "open_live_preview_window", "{}").answer.text,
            "Failed creating preview window: no window system is running");
  // Open reports the missing window system as an error, but close answers null, just as when no
  // preview is open.
  EXPECT_EQ(test::call(router, "close_live_preview_window", "{}").answer.text, "null");
}

}  // namespace
}  // namespace bx

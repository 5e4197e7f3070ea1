// Command bodies reach the platform through the free functions; with none
// installed they meet a program without a window system.
#include "framework/platform.h"

#include <gtest/gtest.h>

#include "../support/platform.h"
#include "framework/events.h"

namespace bx::fw {
namespace {

// With null installed, creation and dialogs report failure by throwing, queries answer false,
// nullopt or an empty list, and emitting is silently dropped.
TEST(Platform, WithoutOneWindowsAndDialogsFailAndEventsGoNowhere) {
  // The installed platform is shared by the whole process, so it is cleared here rather than
  // relying on what an earlier test left.
  install_platform(nullptr);
  WindowConfig wc;
  wc.label = "live-preview";
  EXPECT_THROW(create_window(wc), WindowError);
  EXPECT_FALSE(window_exists("main"));
  EXPECT_FALSE(show_window("main"));
  EXPECT_FALSE(request_close_window("main"));
  EXPECT_EQ(window_inner_size("main"), std::nullopt);
  EXPECT_TRUE(monitor_work_areas().empty());
  EXPECT_THROW(show_file_dialog({}), DialogUnavailable);
  EXPECT_NO_THROW(emit_all("e", "null"));
  // current_platform() can still be dereferenced after installing null, and open_uri reports its
  // failure as text.
  EXPECT_EQ(current_platform()->open_uri("https://example.com/"), "no window system is running");
}

TEST(Platform, CallsReachTheInstalledOne) {
  // The test keeps its own reference to the fake so it can set monitors and read recorded events
  // after installing it.
  auto fake = std::make_shared<test::FakePlatform>(std::string("/picked"));
  install_platform(fake);
  WindowConfig wc;
  wc.label = "live-preview";
  wc.title = "Preview";
  wc.width = 960;
  wc.height = 760;
  wc.x = 30;
  create_window(wc);
  // The label is the identity of a window: a second one with the same label is refused while the
  // first exists.
  EXPECT_THROW(create_window(wc), WindowError);
  EXPECT_TRUE(window_exists("live-preview"));
  EXPECT_TRUE(focus_window("live-preview"));
  EXPECT_EQ(window_title("live-preview"), "Preview");
  EXPECT_EQ(window_inner_size("live-preview")->width, 960);
  EXPECT_EQ(window_outer_position("live-preview")->x, 30);
  fake->monitors = {{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}};
  ASSERT_EQ(monitor_work_areas().size(), 2u);
  EXPECT_EQ(monitor_work_areas()[1].x, 1920);
  EXPECT_TRUE(destroy_window("live-preview"));
  EXPECT_FALSE(window_exists("live-preview"));
  EXPECT_EQ(show_file_dialog({}), "/picked");
  emit_to("main", "brindlex://x", "1");
  emit_all("brindlex://y", "2");
  ASSERT_EQ(fake->events.size(), 2u);
  EXPECT_EQ(fake->events[0].target, "main");
  // An empty target marks an event sent to everyone, as opposed to "main" for emit_to.
  EXPECT_EQ(fake->events[1].target, "");
  EXPECT_EQ(fake->events[1].payload, "2");
  // Removing the fake keeps it from reaching later tests.
  install_platform(nullptr);
  EXPECT_FALSE(window_exists("main"));
}

}  // namespace
}  // namespace bx::fw

/*
 * Lets code that talks to fw::Platform run without a desktop. Window calls look up and change
 * entries in a map keyed by label, while the other calls append to public records or return values
 * a test has set beforehand. One mutex guards all of this state and is held by each override while
 * it touches it, as commands may run on other threads. A test that reads the records while a
 * command is still running must take the mutex itself.
 */
#pragma once
// A platform in place of the window system: windows kept as records, file
// panels answered from a script, secrets kept in memory, events and opened
// addresses recorded.
// Tests install one (PlatformTest does it per test) and read what the command
// bodies asked of it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform.h"

namespace bx::test {

// The mutex is not recursive. A method either locks and then uses find_locked, or calls find or
// set, which lock for themselves; doing both would deadlock.
class FakePlatform : public fw::Platform {
 public:
  struct Event {
    std::string target, event, payload;
  };
  // visible and focused start from the config; close_requested starts false and only notes that
  // closing was asked for.
  struct FakeWindow {
    fw::WindowConfig config;
    bool visible = false, focused = false, close_requested = false;
  };

  FakePlatform() = default;
  explicit FakePlatform(std::optional<std::string> a) : answer(std::move(a)) {}

  void create_window(const fw::WindowConfig& config) override {
    std::lock_guard lock(mutex);
    // An empty label is refused with the same message as a duplicate.
    if (config.label.empty() || windows.contains(config.label))
      throw fw::WindowError("a window labelled `" + config.label + "` already exists");
    windows[config.label] = {config, config.visible, config.focus, false};
  }
  bool window_exists(std::string_view label) override { return find(label) != nullptr; }
  bool show_window(std::string_view label) override { return set(label, &FakeWindow::visible); }
  bool focus_window(std::string_view label) override { return set(label, &FakeWindow::focused); }
  // The window stays in the map after this; destroy_window is what takes it out.
  bool request_close_window(std::string_view label) override { return set(label, &FakeWindow::close_requested); }
  bool destroy_window(std::string_view label) override {
    std::lock_guard lock(mutex);
    // erase answers how many entries went, so an unknown label gives false.
    return windows.erase(std::string(label)) > 0;
  }
  // Logical and physical pixels agree: a scale factor of 1.
  std::optional<fw::PhysicalPosition> window_outer_position(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find_locked(label);
    if (!w) return std::nullopt;
    // A window configured without a position is reported at 0, 0.
    return fw::PhysicalPosition{w->config.x.value_or(0), w->config.y.value_or(0)};
  }
  std::optional<fw::PhysicalSize> window_inner_size(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find_locked(label);
    if (!w) return std::nullopt;
    return fw::PhysicalSize{w->config.width, w->config.height};
  }
  std::optional<fw::PhysicalSize> window_outer_size(std::string_view label) override {
    // There is no frame here, so outer and inner size are equal. The lock is left to the call.
    return window_inner_size(label);
  }
  std::optional<double> window_scale_factor(std::string_view label) override {
    if (!window_exists(label)) return std::nullopt;
    return 1.0;
  }
  std::optional<std::string> window_title(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find_locked(label);
    if (!w) return std::nullopt;
    return w->config.title;
  }
  std::vector<fw::MonitorArea> monitor_work_areas() override {
    std::lock_guard lock(mutex);
    return monitors;
  }

  std::optional<std::string> show_file_dialog(const fw::FileDialogRequest& request) override {
    std::lock_guard lock(mutex);
    // The request is recorded even when the scripted answer is nullopt.
    requests.push_back(request);
    return answer;
  }

  void emit(std::string_view target, std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex);
    events.push_back({std::string(target), std::string(event), std::move(payload)});
  }

  // An in-memory credential store; `secret_failure` makes every call fail.
  std::optional<std::string> secret_get(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex);
    // Comes before the lookup so that a failing store is counted and throws without touching the
    // secrets; the lock guard releases the mutex on the way out.
    secret_called();
    auto it = secrets.find({std::string(service), std::string(account)});
    if (it == secrets.end()) return std::nullopt;
    return it->second;
  }
  void secret_set(std::string_view service, std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex);
    secret_called();
    secrets[{std::string(service), std::string(account)}] = std::string(secret);
  }
  bool secret_remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex);
    secret_called();
    return secrets.erase({std::string(service), std::string(account)}) > 0;
  }

  std::optional<std::string> open_uri(const std::string& uri) override {
    std::lock_guard lock(mutex);
    opened.push_back(uri);
    // Nothing is opened, and the reply is nullopt for any address.
    return std::nullopt;
  }

  std::mutex mutex;
  // std::less<> lets find take a string_view without building a string first.
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::vector<fw::MonitorArea> monitors;  // none: as without a window system
  std::vector<fw::FileDialogRequest> requests;
  std::optional<std::string> answer;  // what every file panel answers
  std::vector<Event> events;
  std::vector<std::string> opened;
  std::map<std::pair<std::string, std::string>, std::string> secrets;
  // While set, a copy of it is thrown by get, set and remove alike.
  std::optional<fw::SecretStoreError> secret_failure;
  // Includes the calls that failed.
  int secret_calls = 0;

 private:
  void secret_called() {
    ++secret_calls;
    if (secret_failure) throw *secret_failure;
  }
  // The caller must hold the mutex, and the pointer is good only until that window is destroyed.
  FakeWindow* find_locked(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  // The lock is released on return, so the result serves only for a comparison with null, as in
  // window_exists.
  const FakeWindow* find(std::string_view label) {
    std::lock_guard lock(mutex);
    return find_locked(label);
  }
  // Shared by show, focus and close: the member pointer picks the flag to raise. Flags are not
  // lowered again, so focusing one window leaves another's focused flag as it was. An unknown
  // label gives false.
  bool set(std::string_view label, bool FakeWindow::*flag) {
    std::lock_guard lock(mutex);
    auto* w = find_locked(label);
    if (w) w->*flag = true;
    return w != nullptr;
  }
};

// Installs a fake platform for each test and removes it afterwards.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::install_platform(platform); }
  void TearDown() override { fw::install_platform(nullptr); }
  // GoogleTest builds a new fixture object for each test, so the records start empty.
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

}  // namespace bx::test

#pragma once
// A dialog backend that answers file panels from a script and records what
// it was asked, in place of the window system.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs.h"

namespace bx::test {

class ScriptedDialogs : public fw::DialogBackend {
 public:
  ScriptedDialogs() = default;
  explicit ScriptedDialogs(std::optional<std::string> a) : answer(std::move(a)) {}
  std::optional<std::string> show(const fw::FileDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    requests.push_back(request);
    return answer;
  }
  std::vector<fw::FileDialogRequest> requests;
  std::optional<std::string> answer;

 private:
  std::mutex mutex_;
};

// Installs a scripted backend for each test and removes it afterwards.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::set_dialog_backend(dialogs); }
  void TearDown() override { fw::set_dialog_backend(nullptr); }
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

}  // namespace bx::test

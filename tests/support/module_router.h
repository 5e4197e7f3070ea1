#pragma once
// A router over one module's command bodies, so that module's tests call
// them by name with JSON without the app's command table: the arguments are
// read from the object, each call runs on a thread of its own with the next
// arrival number, taken when it is sent, and a body's argument error or
// CommandError is answered as its text. Anything else a body throws reaches
// the test through the answer's future.
#include <atomic>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"
#include "common/command.h"

namespace bx::test {

struct ModuleCommand {
  std::string_view name;
  CommandBody body;
};

class ModuleRouter {
 public:
  ModuleRouter(std::initializer_list<ModuleCommand> rows) : rows_(rows) {}

  Sent send(const std::string& name, Payload payload) const {
    const ModuleCommand* row = find(name);
    if (!row) return Sent{false, {}, [] { return 0; }};
    // Numbered across the process, as the app's router numbers them.
    static std::atomic<uint64_t> arrivals{0};
    const uint64_t arrival = arrivals.fetch_add(1) + 1;
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto run = [body = row->body, name, payload = std::move(payload), arrival, answered]() mutable {
      Answer a;
      try {
        const Args args(name, std::move(payload));
        a = Answer{true, body(CommandCall{args, kLabel, arrival}), 1};
      } catch (const ArgError& e) {
        a = Answer{false, e.what(), 1};
      } catch (const CommandError& e) {
        a = Answer{false, e.text(), 1};
      }
      ++*answered;
      return a;
    };
    return Sent{true, std::async(std::launch::async, std::move(run)), [answered] { return answered->load(); }};
  }

 private:
  static inline const std::string kLabel = "main";

  const ModuleCommand* find(std::string_view name) const {
    for (const auto& row : rows_)
      if (row.name == name) return &row;
    return nullptr;
  }

  std::vector<ModuleCommand> rows_;
};

template <>
struct Sender<ModuleRouter> {
  static Sent send(ModuleRouter& router, const std::string& name, Payload payload) {
    return router.send(name, std::move(payload));
  }
};

}  // namespace bx::test

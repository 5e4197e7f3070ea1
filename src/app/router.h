#pragma once
// The command router: matches a page call to the command table, reads its
// arguments, runs the body in its class and answers exactly once. Error texts
// are read back as C strings, so a NUL in one is answered as its escape.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/command.h"
#include "framework/invocation.h"

namespace bx {

enum class CommandClass { inline_call, synchronous, task };

struct CommandSpec {
  std::string_view name;
  CommandClass cls;
  std::string_view task_kind;  // "Load", "Save", …; empty for tasks without one
  CommandBody body;
};

// The program's command table (command_table.cpp).
std::span<const CommandSpec> command_table();

class Router {
 public:
  explicit Router(std::span<const CommandSpec> table, unsigned workers = 0);
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // True when the name is in the table (answered, or its task started).
  bool dispatch_command(fw::Invocation& inv);

  // Waits for the running tasks and stops the pool; at shutdown only.
  void drain();

 private:
  struct Pool;
  const CommandSpec* find(std::string_view name) const;
  void run_task(const CommandSpec& spec, fw::Invocation inv);

  std::span<const CommandSpec> table_;
  std::unique_ptr<Pool> pool_;
  std::atomic<uint64_t> next_task_id_{1};
};

// Text of a body's failure that escaped as an unexpected exception in a task.
std::string task_failure_text(std::string_view kind, uint64_t task_id, const char* message);

}  // namespace bx

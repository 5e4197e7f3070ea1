#pragma once
// What a command body is handed and what it may throw. The router in src/app
// matches page calls to bodies; each module's commands.cpp writes its bodies
// in these terms, so no module reaches up into the app.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/args.h"

namespace bx {

// A failure whose text is the whole answer (a body's own error). The text may
// hold a NUL, where what() would end, so the router answers text().
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text), text_(text) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct CommandCall {
  const Args& args;
  const std::string& window_label;
  // Task commands: a process-wide number taken on the delivering thread, so it
  // rises in the order the calls arrived even though bodies start on the pool
  // in any order. 0 for calls answered on the delivering thread.
  uint64_t arrival = 0;
  // Set when the answer can carry texts beside its JSON: a body may move a
  // large text of its answer here and write {"$text": n} in its place.
  std::vector<std::string>* answer_texts = nullptr;
};

// A body reads its arguments from the call (in the table's order) and returns
// its JSON result text, or throws CommandError / ArgError.
using CommandBody = std::function<std::string(const CommandCall&)>;

// Runs a body's work; an `Error` it throws (a module's own error, whose text
// is the answer) becomes a CommandError.
template <class Error, class Work>
std::string answer_errors(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const Error& e) {
    throw CommandError(e.what());
  }
}

}  // namespace bx

#pragma once
// What the framework hands to the program's command handler for each call a
// page makes, and how the program answers it.
#include <functional>
#include <memory>
#include <string>

#include "common/args.h"

namespace bx::fw {

// Answers one page call. Implementations are safe to call from any thread
// (the answer is marshalled to the main loop); only the first answer counts.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_value) = 0;
  virtual void reject(std::string error_text) = 0;
};

struct Invocation {
  std::string name;
  Payload payload;           // the argument object as JSON text
  std::string window_label;  // the calling window
  std::shared_ptr<Responder> responder;
};

// Returns false when the name is not one of the program's commands; the
// framework then answers "Command {} not found".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace bx::fw

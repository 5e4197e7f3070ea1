#pragma once
// What the framework hands to the program's command handler for each call a
// page makes, and how the program answers it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/args.h"

namespace bx::fw {

// The answer with each {"$text": n} of it replaced by texts[n] as a JSON
// string, for a way back that cannot carry texts beside the answer. The
// marker cannot occur inside a JSON string (its quotes would be escaped).
std::string embed_texts(std::string_view json, const std::vector<std::string>& texts);

// Answers one page call. Implementations are safe to call from any thread
// (the answer is marshalled to the main loop); only the first answer counts.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_value) = 0;
  virtual void reject(std::string error_text) = 0;
  // Whether the answer can carry texts beside its JSON value, which the page
  // puts back in place of each {"$text": n}: large texts then skip JSON
  // escaping here and JSON parsing in the page.
  virtual bool takes_texts() const { return false; }
  virtual void resolve_with_texts(std::string json_value, std::vector<std::string> texts) {
    resolve(embed_texts(json_value, texts));
  }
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

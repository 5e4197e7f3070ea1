#pragma once
// The user's credential store (Secret Service over D-Bus): generic password
// items addressed by service and account. Calls time out instead of hanging
// when the service does not answer.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bx::fw {

struct SecretStoreError : std::runtime_error {
  enum class Kind { init, access };
  SecretStoreError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  Kind kind;
};

class SecretEntry {
 public:
  // Connects to the store; throws SecretStoreError(init) when there is none.
  SecretEntry(std::string service, std::string account,
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~SecretEntry();
  SecretEntry(const SecretEntry&) = delete;
  SecretEntry& operator=(const SecretEntry&) = delete;

  // nullopt when no item exists. Throws SecretStoreError(access).
  std::optional<std::string> get() const;
  // Replaces the item's secret, or adds the item.
  void set(std::string_view secret) const;
  // False when no item existed.
  bool remove() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace bx::fw

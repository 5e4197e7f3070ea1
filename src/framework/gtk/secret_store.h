#pragma once
// The user's credential store (Secret Service over D-Bus): generic password
// items addressed by service and account. Calls time out instead of hanging
// when the service does not answer.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/platform.h"

namespace bx::fw::gtk {

class SecretEntry {
 public:
  // Connects to the store; throws SecretStoreError(init) when there is none,
  // or when the account is longer than kSecretTextLimit.
  SecretEntry(std::string service, std::string account, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~SecretEntry();
  SecretEntry(const SecretEntry&) = delete;
  SecretEntry& operator=(const SecretEntry&) = delete;

  // nullopt when no item exists. Throws SecretStoreError(access).
  std::optional<std::string> get() const;
  // Replaces the item's secret, or adds the item. A secret longer than
  // kSecretTextLimit is refused before anything is sent.
  void set(std::string_view secret) const;
  // False when no item existed.
  bool remove() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace bx::fw::gtk

// An in-memory credential store in place of the Secret Service, so the
// router harness can run the keyring commands without a session bus.
#include "fuzz/fake_secret_store.h"

#include <cstdio>
#include <map>
#include <string>

#include "framework/secret/secret_store.h"

namespace bx::fuzz {
std::map<std::string, std::string>& fake_secrets() {
  static std::map<std::string, std::string> items;
  return items;
}
}  // namespace bx::fuzz

namespace bx::fw {

struct SecretEntry::Impl {
  std::string account;
};

SecretEntry::SecretEntry(std::string service, std::string account, std::chrono::milliseconds)
    : impl_(new Impl{std::move(account)}) {
  // Every item the program keeps belongs to its own service.
  if (service != "Brindlex") {
    std::fprintf(stderr, "secret entry for service %s\n", service.c_str());
    __builtin_trap();
  }
}

SecretEntry::~SecretEntry() { delete impl_; }

std::optional<std::string> SecretEntry::get() const {
  auto& items = fuzz::fake_secrets();
  auto it = items.find(impl_->account);
  if (it == items.end()) return std::nullopt;
  return it->second;
}

void SecretEntry::set(std::string_view secret) const { fuzz::fake_secrets()[impl_->account] = std::string(secret); }

bool SecretEntry::remove() const { return fuzz::fake_secrets().erase(impl_->account) > 0; }

}  // namespace bx::fw

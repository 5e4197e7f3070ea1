// An in-memory credential store in place of the Secret Service, so the
// router harness can run the keyring commands without a session bus.
#include "fuzz/fake_secret_store.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "framework/platform.h"

namespace bx::fuzz {
namespace {

class FakeSecrets final : public fw::HeadlessPlatform {
 public:
  std::optional<std::string> secret_get(std::string_view service, std::string_view account) override {
    check(service);
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::nullopt;
    return it->second;
  }
  void secret_set(std::string_view service, std::string_view account, std::string_view secret) override {
    check(service);
    items[std::string(account)] = std::string(secret);
  }
  bool secret_remove(std::string_view service, std::string_view account) override {
    check(service);
    return items.erase(std::string(account)) > 0;
  }
  std::map<std::string, std::string> items;

 private:
  // Every item the program keeps belongs to its own service.
  static void check(std::string_view service) {
    if (service == "Brindlex") return;
    std::fprintf(stderr, "secret entry for service %.*s\n", static_cast<int>(service.size()), service.data());
    __builtin_trap();
  }
};

}  // namespace

std::map<std::string, std::string>& fake_secrets() {
  static const std::shared_ptr<FakeSecrets> platform = [] {
    auto p = std::make_shared<FakeSecrets>();
    fw::install_platform(p);
    return p;
  }();
  return platform->items;
}

}  // namespace bx::fuzz

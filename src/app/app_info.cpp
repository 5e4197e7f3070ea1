#include "app/app_info.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "framework/platform.h"

namespace bx {

std::string get_app_info(const CommandCall&) {
  nlohmann::ordered_json info;
  info["name"] = kProductName;
  info["version"] = kProductVersion;
  info["os"] = BX_TARGET_OS;
  info["arch"] = BX_TARGET_ARCH;
  return info.dump();
}

namespace {
// Refused here, before the store is asked: past its limit the session bus
// would drop the connection the whole process shares.
std::string keyring_text(const Args& args, std::string_view key, std::string_view text, std::string_view what) {
  if (text.size() > fw::kSecretTextLimit)
    args.fail(key, fmt::format("{} is longer than {} bytes", what, fw::kSecretTextLimit));
  return std::string(text);
}

// The key id is an attribute of the item, which the store reads as a C string.
std::string key_id_arg(const Args& args) { return keyring_text(args, "keyId", args.name_view("keyId"), "key id"); }

}  // namespace

// Every call asks the store afresh; "init" failures (no store to reach) and
// the store's own failures get their own prefixes.
template <typename Fn>
auto ask_keyring(std::string_view failed, Fn fn) -> decltype(fn(*fw::current_platform())) {
  auto platform = fw::current_platform();
  try {
    return fn(*platform);
  } catch (const fw::SecretStoreError& e) {
    if (e.kind == fw::SecretStoreError::Kind::init)
      throw CommandError("OS keyring init error: " + std::string(e.what()));
    throw CommandError(fmt::format("OS keyring {} error: {}", failed, e.what()));
  }
}

std::string keyring_get_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  auto secret = ask_keyring("read", [&](fw::Platform& p) { return p.secret_get(kKeyringService, key_id); });
  return secret ? json::quoted(*secret) : std::string(json::null_text);
}

std::string keyring_store_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  const std::string secret = keyring_text(call.args, "secret", call.args.str_view("secret"), "secret");
  ask_keyring("store", [&](fw::Platform& p) {
    p.secret_set(kKeyringService, key_id, secret);
    return 0;
  });
  return std::string(json::null_text);
}

std::string keyring_delete_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  ask_keyring("delete", [&](fw::Platform& p) { return p.secret_remove(kKeyringService, key_id); });
  return std::string(json::null_text);
}

}  // namespace bx

#include "app/app_info.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json.h"
#include "framework/secret/secret_store.h"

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

fw::SecretEntry keyring_entry(const std::string& key_id) {
  try {
    return fw::SecretEntry(kKeyringService, key_id);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring init error: " + std::string(e.what()));
  }
}
}  // namespace

std::string keyring_get_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  auto entry = keyring_entry(key_id);
  try {
    auto secret = entry.get();
    return secret ? json::quoted(*secret) : std::string(json::null_text);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring read error: " + std::string(e.what()));
  }
}

std::string keyring_store_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  const std::string secret = keyring_text(call.args, "secret", call.args.str_view("secret"), "secret");
  auto entry = keyring_entry(key_id);
  try {
    entry.set(secret);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring store error: " + std::string(e.what()));
  }
  return std::string(json::null_text);
}

std::string keyring_delete_secret(const CommandCall& call) {
  const std::string key_id = key_id_arg(call.args);
  auto entry = keyring_entry(key_id);
  try {
    entry.remove();
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring delete error: " + std::string(e.what()));
  }
  return std::string(json::null_text);
}

}  // namespace bx

#include "app/app_info.h"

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
fw::SecretEntry keyring_entry(const std::string& key_id) {
  try {
    return fw::SecretEntry(kKeyringService, key_id);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring init error: " + std::string(e.what()));
  }
}
}  // namespace

std::string keyring_get_secret(const CommandCall& call) {
  const std::string key_id = call.args.str("keyId");
  auto entry = keyring_entry(key_id);
  try {
    auto secret = entry.get();
    return secret ? json::quoted(*secret) : std::string(json::null_text);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring read error: " + std::string(e.what()));
  }
}

std::string keyring_store_secret(const CommandCall& call) {
  const std::string key_id = call.args.str("keyId");
  const std::string secret = call.args.str("secret");
  auto entry = keyring_entry(key_id);
  try {
    entry.set(secret);
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring store error: " + std::string(e.what()));
  }
  return std::string(json::null_text);
}

std::string keyring_delete_secret(const CommandCall& call) {
  const std::string key_id = call.args.str("keyId");
  auto entry = keyring_entry(key_id);
  try {
    entry.remove();
  } catch (const fw::SecretStoreError& e) {
    throw CommandError("OS keyring delete error: " + std::string(e.what()));
  }
  return std::string(json::null_text);
}

}  // namespace bx

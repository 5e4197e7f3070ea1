// The keychain commands over the platform's credential store (a fake here;
// the real Secret Service is tested with the GTK side in tests/framework).
#include <gtest/gtest.h>

#include "../support/call.h"
#include "../support/platform.h"
#include "app/router.h"
#include "common/json.h"

namespace bx {
namespace {

// Every test goes through the router with a JSON payload and compares the JSON text that comes
// back, so argument parsing and answer encoding are covered along with the store calls.
class Keyring : public test::PlatformTest {
 protected:
  test::Answer call(const std::string& name, const std::string& payload) {
    return test::call(router_, name, payload).answer;
  }
  Router router_{command_table(), 2};
};

TEST_F(Keyring, MissingItemReadsNullAndDeletesAsNull) {
  EXPECT_EQ(call("keyring_get_secret", R"({"keyId":"zorv:/a.zorv"})").text, "null");
  auto del = call("keyring_delete_secret", R"({"keyId":"zorv:/a.zorv"})");
  // Stops here on an error answer and prints its text: deleting an item that does not exist has to
  // count as success.
  ASSERT_TRUE(del.ok) << del.text;
  EXPECT_EQ(del.text, "null");
}

TEST_F(Keyring, StoreTwiceReadsSecondThenDeleteRemoves) {
  // A fragment without braces, so the same key can be joined into payloads with and without a
  // secret.
  const std::string key = R"("keyId":"zorv:/p.zorv")";
  ASSERT_EQ(call("keyring_store_secret", "{" + key + R"(,"secret":"first"})").text, "null");
  // The raw string keeps its backslashes, so the payload holds JSON-escaped quotes. The read below
  // must give the same escapes back and leave the non-ASCII characters as they are.
  ASSERT_EQ(call("keyring_store_secret", "{" + key + R"(,"secret":"sécond \"pw\" 密碼"})").text, "null");
  EXPECT_EQ(call("keyring_get_secret", "{" + key + "}").text, R"("sécond \"pw\" 密碼")");
  // Items live under the product's service, the key id as it was given.
  EXPECT_EQ(platform->secrets.count({"Brindlex", "zorv:/p.zorv"}), 1u);
  // One trailing space makes a different key; nothing trims or normalises it.
  EXPECT_EQ(call("keyring_get_secret", R"({"keyId":"zorv:/p.zorv "})").text, "null");
  ASSERT_EQ(call("keyring_delete_secret", "{" + key + "}").text, "null");
  EXPECT_EQ(call("keyring_get_secret", "{" + key + "}").text, "null");
}

TEST_F(Keyring, StoreFailuresKeepTheirPrefixes) {
  using Kind = fw::SecretStoreError::Kind;
  // An init failure reads the same for all three commands, while an access failure names the
  // operation that met it.
  struct Case {
    Kind kind;
    const char *command, *prefix;
  } cases[] = {
      {Kind::init, "keyring_get_secret", "OS keyring init error: "},
      {Kind::init, "keyring_store_secret", "OS keyring init error: "},
      {Kind::init, "keyring_delete_secret", "OS keyring init error: "},
      {Kind::access, "keyring_get_secret", "OS keyring read error: "},
      {Kind::access, "keyring_store_secret", "OS keyring store error: "},
      {Kind::access, "keyring_delete_secret", "OS keyring delete error: "},
  };
  for (const auto& c : cases) {
    platform->secret_failure = fw::SecretStoreError(c.kind, "the store said no");
    // One payload serves all three commands, so get and delete must tolerate the secret key they
    // have no use for.
    auto a = call(c.command, R"({"keyId":"zorv:/x.zorv","secret":"s"})");
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text, std::string(c.prefix) + "the store said no") << c.command;
  }
}

TEST_F(Keyring, WithoutAPlatformEveryCommandIsAnInitError) {
  // Replaces the fake installed for the test, so the commands find no platform when they run.
  fw::install_platform(nullptr);
  for (const char* name : {"keyring_get_secret", "keyring_store_secret", "keyring_delete_secret"})
    EXPECT_EQ(call(name, R"({"keyId":"zorv:/x.zorv","secret":"s"})").text,
              "OS keyring init error: no credential store is available")
        << name;
}

}  // namespace
}  // namespace bx

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "../support/call.h"
#include "app/router.h"
#include "common/json.h"
#include "framework/secret/secret_store.h"

namespace bx {
namespace {

// These run against the real Secret Service of the session bus that the test
// script starts (gnome-keyring); ids are unique per run so reruns don't collide.
std::string unique_id(const char* what) {
  std::random_device rd;
  return std::string("zorv:/tmp/brindlex-test-") + what + "-" + std::to_string(rd()) + ".zorv";
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under scripts/test)";
  }
  test::Dispatched call(const std::string& name, const std::string& payload) {
    return test::call(router_, name, payload);
  }
  Router router_{command_table(), 2};
};

TEST_F(Keyring, MissingItemReadsNullAndDeletesAsNull) {
  const std::string id = unique_id("missing");
  auto got = call("keyring_get_secret", R"({"keyId":)" + json::quoted(id) + "}");
  ASSERT_TRUE(got.answer.ok) << got.answer.text;
  EXPECT_EQ(got.answer.text, "null");
  auto del = call("keyring_delete_secret", R"({"keyId":)" + json::quoted(id) + "}");
  ASSERT_TRUE(del.answer.ok) << del.answer.text;
  EXPECT_EQ(del.answer.text, "null");
}

TEST_F(Keyring, StoreTwiceReadsSecondThenDeleteRemoves) {
  const std::string id = unique_id("twice");
  const std::string key = R"("keyId":)" + json::quoted(id);
  auto s1 = call("keyring_store_secret", "{" + key + R"(,"secret":"first"})");
  ASSERT_TRUE(s1.answer.ok) << s1.answer.text;
  EXPECT_EQ(s1.answer.text, "null");
  auto s2 = call("keyring_store_secret", "{" + key + R"(,"secret":"sécond \"pw\" 密碼"})");
  ASSERT_TRUE(s2.answer.ok) << s2.answer.text;
  auto got = call("keyring_get_secret", "{" + key + "}");
  ASSERT_TRUE(got.answer.ok) << got.answer.text;
  EXPECT_EQ(got.answer.text, R"("sécond \"pw\" 密碼")");

  // Another spelling of the key id is another item.
  auto other = call("keyring_get_secret", R"({"keyId":)" + json::quoted(id + " ") + "}");
  EXPECT_EQ(other.answer.text, "null");

  ASSERT_TRUE(call("keyring_delete_secret", "{" + key + "}").answer.ok);
  EXPECT_EQ(call("keyring_get_secret", "{" + key + "}").answer.text, "null");
}

TEST_F(Keyring, ArgumentErrorsNameTheFirstArgument) {
  EXPECT_EQ(call("keyring_get_secret", "{}").answer.text,
            "invalid args `keyId` for command `keyring_get_secret`: command keyring_get_secret missing required "
            "key keyId");
  EXPECT_EQ(call("keyring_get_secret", R"({"keyId":12})").answer.text,
            "invalid args `keyId` for command `keyring_get_secret`: invalid type: integer `12`, expected a string");
  EXPECT_EQ(call("keyring_store_secret", "{}").answer.text,
            "invalid args `keyId` for command `keyring_store_secret`: command keyring_store_secret missing "
            "required key keyId");
}

// The store itself refuses what the session bus would drop the connection for,
// before it sends anything.
TEST_F(Keyring, StoreRefusesOversizedAccountAndSecret) {
  const std::string over(fw::kSecretTextLimit + 1, 'x');
  try {
    fw::SecretEntry entry("Brindlex", over);
    ADD_FAILURE() << "an oversized account was taken";
  } catch (const fw::SecretStoreError& e) {
    EXPECT_EQ(e.kind, fw::SecretStoreError::Kind::init);
    EXPECT_STREQ(e.what(), "the account is longer than 65536 bytes");
  }
  fw::SecretEntry entry("Brindlex", unique_id("oversized"));
  try {
    entry.set(over);
    ADD_FAILURE() << "an oversized secret was sent";
  } catch (const fw::SecretStoreError& e) {
    EXPECT_EQ(e.kind, fw::SecretStoreError::Kind::access);
    EXPECT_STREQ(e.what(), "the secret is longer than 65536 bytes");
  }
  EXPECT_EQ(entry.get(), std::nullopt);
}

// Without any Secret Service every keychain command fails with the init error.
TEST(KeyringUnavailable, InitErrorWhenNoSecretService) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brindlex-no-bus", 1);
        Router router(command_table(), 1);
        bool all = true;
        for (const char* name : {"keyring_get_secret", "keyring_store_secret", "keyring_delete_secret"}) {
          auto d = test::call(router, name, R"({"keyId":"zorv:/x.zorv","secret":"s"})");
          all = all && !d.answer.ok && d.answer.text.rfind("OS keyring init error: ", 0) == 0;
          if (!all) fprintf(stderr, "%s answered: %s\n", name, d.answer.text.c_str());
        }
        std::_Exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bx

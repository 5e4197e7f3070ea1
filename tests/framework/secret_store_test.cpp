// The credential store against the real Secret Service of the session bus
// that the test script starts (gnome-keyring); ids are unique per run so
// reruns don't collide.
#include "framework/gtk/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace bx::fw::gtk {
namespace {

std::string unique_id(const char* what) {
  std::random_device rd;
  return std::string("zorv:/tmp/brindlex-test-") + what + "-" + std::to_string(rd()) + ".zorv";
}

class SecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under scripts/test)";
  }
};

TEST_F(SecretStore, MissingItemReadsNothingAndRemovesNothing) {
  SecretEntry entry("Brindlex", unique_id("missing"));
  EXPECT_EQ(entry.get(), std::nullopt);
  EXPECT_FALSE(entry.remove());
}

TEST_F(SecretStore, StoreTwiceReadsSecondThenRemoveRemoves) {
  const std::string id = unique_id("twice");
  SecretEntry entry("Brindlex", id);
  entry.set("first");
  entry.set("sécond \"pw\" 密碼");
  EXPECT_EQ(SecretEntry("Brindlex", id).get(), "sécond \"pw\" 密碼");
  // Another spelling of the account, or another service, is another item.
  EXPECT_EQ(SecretEntry("Brindlex", id + " ").get(), std::nullopt);
  EXPECT_EQ(SecretEntry("Other", id).get(), std::nullopt);
  EXPECT_TRUE(entry.remove());
  EXPECT_EQ(entry.get(), std::nullopt);
}

TEST_F(SecretStore, SecretsWithNulRoundTrip) {
  SecretEntry entry("Brindlex", unique_id("nul"));
  const std::string secret("a\0b", 3);
  entry.set(secret);
  EXPECT_EQ(entry.get(), secret);
  EXPECT_TRUE(entry.remove());
}

// The store itself refuses what the session bus would drop the connection for,
// before it sends anything.
TEST_F(SecretStore, RefusesOversizedAccountAndSecret) {
  const std::string over(kSecretTextLimit + 1, 'x');
  try {
    SecretEntry entry("Brindlex", over);
    ADD_FAILURE() << "an oversized account was taken";
  } catch (const SecretStoreError& e) {
    EXPECT_EQ(e.kind, SecretStoreError::Kind::init);
    EXPECT_STREQ(e.what(), "the account is longer than 65536 bytes");
  }
  SecretEntry entry("Brindlex", unique_id("oversized"));
  try {
    entry.set(over);
    ADD_FAILURE() << "an oversized secret was sent";
  } catch (const SecretStoreError& e) {
    EXPECT_EQ(e.kind, SecretStoreError::Kind::access);
    EXPECT_STREQ(e.what(), "the secret is longer than 65536 bytes");
  }
  EXPECT_EQ(entry.get(), std::nullopt);
  // The connection is still there for the next call.
  entry.set(std::string(kSecretTextLimit, 'y'));
  EXPECT_EQ(entry.get()->size(), kSecretTextLimit);
  EXPECT_TRUE(entry.remove());
}

// Without any Secret Service the store cannot be reached: an init error.
TEST(SecretStoreUnavailable, InitErrorWhenNoSecretService) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brindlex-no-bus", 1);
        bool init = false;
        try {
          SecretEntry entry("Brindlex", "zorv:/x.zorv");
        } catch (const SecretStoreError& e) {
          init = e.kind == SecretStoreError::Kind::init;
        }
        std::_Exit(init ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bx::fw::gtk

// These tests use the real Secret Service of the test session (scripts/test-session starts one).
// Every test that touches the stored entry belongs to a suite whose name starts with "Keyring",
// so that ctest runs them one at a time.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "api/token_store.h"

namespace {

// What `secret-tool` (another program using the same attributes) finds for the entry.
std::string secret_tool_lookup() {
  std::string out;
  FILE* pipe = ::popen("secret-tool lookup service Kestrow username sync-token 2>/dev/null", "r");
  if (pipe == nullptr) return "<secret-tool did not start>";
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class KeyringTokenStore : public testing::Test {
 protected:
  void SetUp() override { delete_token(); }
  void TearDown() override { delete_token(); }
};

TEST_F(KeyringTokenStore, StoredTokenLoadsBackAndIsFoundUnderTheServiceAndUserName) {
  const std::string token = "kst_Zx9-ä€/+=";
  ASSERT_EQ(store_token(token), std::nullopt);
  EXPECT_EQ(load_token(), token);
  EXPECT_EQ(secret_tool_lookup(), token);
}

TEST_F(KeyringTokenStore, StoringAgainReplacesTheToken) {
  ASSERT_EQ(store_token("first"), std::nullopt);
  ASSERT_EQ(store_token("second"), std::nullopt);
  EXPECT_EQ(load_token(), "second");
}

TEST_F(KeyringTokenStore, EmptySecretReadsAsNoToken) {
  ASSERT_EQ(store_token(""), std::nullopt);
  EXPECT_EQ(load_token(), std::nullopt);
}

TEST_F(KeyringTokenStore, DeleteRemovesTheTokenAndIsQuietWhenNothingIsStored) {
  EXPECT_EQ(load_token(), std::nullopt);
  delete_token();  // nothing stored
  ASSERT_EQ(store_token("to be removed"), std::nullopt);
  delete_token();
  EXPECT_EQ(load_token(), std::nullopt);
  EXPECT_EQ(secret_tool_lookup(), "");
  delete_token();
}

// Runs in a fresh child process whose session bus address leads nowhere.
TEST(TokenStoreWithoutSessionBus, StoreSaysKeychainUnavailableAndTheOthersDoNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrow-no-bus", 1);
        const auto loaded = load_token();
        const auto stored = store_token("secret");
        delete_token();
        std::cerr << "load=" << (loaded ? "token" : "none") << " store=" << stored.value_or("ok")
                  << "\n";
        std::_Exit(!loaded && stored == "keychain unavailable" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "load=none store=keychain unavailable");
}

}  // namespace

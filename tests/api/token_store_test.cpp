// These tests use the real Secret Service of the test session (scripts/test-session starts one).
// Every test that touches the stored entry belongs to a suite whose name starts with "Keyring",
// so that ctest runs them one at a time.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "api/base_url.h"
#include "api/token_store.h"

namespace {

// What `secret-tool` (another program using the same attributes) finds for the entry of this
// build, or for the one of the service named.
std::string secret_tool_lookup(
    const std::string& service = token_credential(built_in_base_url()).service) {
  std::string out;
  const std::string command =
      "secret-tool lookup service '" + service + "' username sync-token 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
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
  const std::string token = "kst_Zx9-~./+=";
  ASSERT_EQ(store_token(token), std::nullopt);
  bool unusable = false;
  EXPECT_EQ(load_token(&unusable), token);
  EXPECT_FALSE(unusable);
  EXPECT_EQ(secret_tool_lookup(), token);
}

// A stored token passes the same check as one from the service before it is ever sent: one that
// another program (or an older version) left in the entry and that could not go into a request's
// header as it is, loads as none, and says so.
TEST_F(KeyringTokenStore, AStoredTokenThatCouldNotBeSentAsItIsLoadsAsNone) {
  for (const std::string& stored : std::vector<std::string>{
           "kst\r\nX-Injected: 1", "kst_Zx9-\u00E4\u20AC", "tok en", std::string(4097, 't')}) {
    ASSERT_EQ(store_token(stored), std::nullopt);
    EXPECT_EQ(secret_tool_lookup(), stored);
    bool unusable = false;
    EXPECT_EQ(load_token(&unusable), std::nullopt) << stored;
    EXPECT_TRUE(unusable) << stored;
  }
  ASSERT_EQ(store_token(std::string(4096, 't')), std::nullopt);
  EXPECT_EQ(load_token(), std::string(4096, 't'));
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

TEST(TokenStore, OnlyTheReleaseServiceKeepsItsTokenUnderTheProductName) {
  struct Case {
    const char* base_url;
    const char* service;
  } cases[] = {
      {"https://kestrow.app", "Kestrow"},
      {"https://kestrow.app/", "Kestrow"},
      {"http://127.0.0.1:47613", "Kestrow (stand-in)"},
      {"http://kestrow.app", "Kestrow (stand-in)"},
      {"https://kestrow.app.example", "Kestrow (stand-in)"},
      {"https://staging.kestrow.app", "Kestrow (stand-in)"},
      {"", "Kestrow (stand-in)"},
  };
  for (const Case& c : cases) {
    const platform::CredentialName name = token_credential(c.base_url);
    EXPECT_EQ(name.service, c.service) << c.base_url;
    EXPECT_EQ(name.user, "sync-token") << c.base_url;
  }
}

// A build against the stand-in service and the released program on one desktop: two entries, and
// what the one does to its own leaves the other's as it was.
TEST_F(KeyringTokenStore, TheStandInsEntryIsApartFromTheReleasedPrograms) {
  const platform::CredentialName released = token_credential("https://kestrow.app");
  const platform::CredentialName stand_in = token_credential("http://127.0.0.1:47613");
  ASSERT_EQ(platform::write_credential(released, "real-sign-in"), std::nullopt);
  ASSERT_EQ(platform::write_credential(stand_in, "demo-sign-in"), std::nullopt);
  EXPECT_EQ(secret_tool_lookup("Kestrow"), "real-sign-in");
  EXPECT_EQ(secret_tool_lookup("Kestrow (stand-in)"), "demo-sign-in");
  platform::delete_credential(stand_in);
  EXPECT_EQ(secret_tool_lookup("Kestrow (stand-in)"), "");
  EXPECT_EQ(platform::read_credential(released), "real-sign-in");
  platform::delete_credential(released);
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

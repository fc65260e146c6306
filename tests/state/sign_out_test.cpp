#include <gtest/gtest.h>

#include "api/token_store.h"
#include "state/app_state.h"

namespace {

// Touches the stored token, so its suite name starts with "Keyring" (run one at a time).
class KeyringSignOut : public testing::Test {
 protected:
  void SetUp() override { delete_token(); }
  void TearDown() override { delete_token(); }
};

TEST_F(KeyringSignOut, ClearsTokenAccountAndStoredTokenAndSetsTheMessage) {
  ASSERT_EQ(store_token("tok"), std::nullopt);
  AppState state;
  state.token = "tok";
  state.account = nlohmann::json{{"email", "a@b.c"}};
  state.sync_message = "Last synced: Career";

  sign_out(state, "You were signed out. Sign in again.");

  EXPECT_EQ(state.token, std::nullopt);
  EXPECT_EQ(state.account, std::nullopt);
  EXPECT_EQ(state.error, "You were signed out. Sign in again.");
  EXPECT_EQ(state.sync_message, "Last synced: Career");
  EXPECT_EQ(load_token(), std::nullopt);
}

TEST_F(KeyringSignOut, DisconnectClearsAnEarlierMessage) {
  AppState state;
  state.token = "tok";
  state.error = "Network: timeout";
  sign_out(state, std::nullopt);
  EXPECT_EQ(state.token, std::nullopt);
  EXPECT_EQ(state.error, std::nullopt);
}

}  // namespace

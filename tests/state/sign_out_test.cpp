#include <gtest/gtest.h>

#include "state/app_state.h"

namespace {

// Signing out changes the shared state only: the caller removes the stored token after letting
// the lock go (the sync job's and the settings window's tests show that it does).
TEST(SignOut, ClearsTokenAndAccountAndSetsTheMessage) {
  AppState state;
  state.token = "tok";
  state.account = nlohmann::json{{"email", "a@b.c"}};
  state.sync_message = "Last synced: Career";

  sign_out(state, "You were signed out. Sign in again.");

  EXPECT_EQ(state.token, std::nullopt);
  EXPECT_EQ(state.account, std::nullopt);
  EXPECT_EQ(state.error, "You were signed out. Sign in again.");
  EXPECT_TRUE(state.signed_out_by_service);
  EXPECT_EQ(state.sync_message, "Last synced: Career");
}

TEST(SignOut, DisconnectClearsAnEarlierMessage) {
  AppState state;
  state.token = "tok";
  state.error = "Network: timeout";
  state.signed_out_by_service = true;  // from an earlier sign-out by the service
  sign_out(state, std::nullopt);
  EXPECT_EQ(state.token, std::nullopt);
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_FALSE(state.signed_out_by_service);
}

}  // namespace

// The sign-in token in Credential Manager as a generic credential. Suites named "Keyring..."
// share the one credential and run one at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/token_store.h"
#include "platform/credentials.h"

namespace {

class KeyringCredentialManager : public ::testing::Test {
 protected:
  void SetUp() override { delete_token(); }
  void TearDown() override { delete_token(); }
};

TEST_F(KeyringCredentialManager, TokenRoundTripsExactly) {
  EXPECT_FALSE(load_token());
  // The store keeps any secret byte for byte; the program uses only a token it could send.
  const platform::CredentialName name{"Kestrow", "sync-token"};
  for (const std::string& secret : std::vector<std::string>{
           "ünïcødé token ✓", std::string("a\0b", 3), std::string(2000, 't')}) {
    EXPECT_EQ(platform::write_credential(name, secret), std::nullopt);
    EXPECT_EQ(platform::read_credential(name), secret);
  }
  platform::delete_credential(name);
  for (const std::string& token : {std::string("kst_abc123"), std::string(4096, 't')}) {
    EXPECT_EQ(store_token(token), std::nullopt);
    EXPECT_EQ(load_token(), token);
  }
  // A second write replaces the first.
  EXPECT_FALSE(store_token("first"));
  EXPECT_FALSE(store_token("second"));
  EXPECT_EQ(load_token(), "second");
}

TEST_F(KeyringCredentialManager, DeletingRemovesAndIsSilentWhenNothingIsStored) {
  EXPECT_FALSE(store_token("kst_gone"));
  delete_token();
  EXPECT_FALSE(load_token());
  delete_token();
  EXPECT_FALSE(load_token());
}

TEST_F(KeyringCredentialManager, AnEmptySecretReadsAsNoToken) {
  const platform::CredentialName name{"Kestrow", "sync-token"};
  EXPECT_FALSE(platform::write_credential(name, ""));
  EXPECT_EQ(platform::read_credential(name), "");
  EXPECT_FALSE(load_token());
}

TEST_F(KeyringCredentialManager, EntriesAreKeptApartByUserAndService) {
  const platform::CredentialName other_user{"Kestrow", "someone-else"};
  const platform::CredentialName other_service{"Kestrow-other", "sync-token"};
  EXPECT_FALSE(store_token("mine"));
  EXPECT_FALSE(platform::write_credential(other_user, "theirs"));
  EXPECT_FALSE(platform::write_credential(other_service, "elsewhere"));
  EXPECT_EQ(load_token(), "mine");
  delete_token();
  EXPECT_EQ(platform::read_credential(other_user), "theirs");
  EXPECT_EQ(platform::read_credential(other_service), "elsewhere");
  platform::delete_credential(other_user);
  platform::delete_credential(other_service);
  EXPECT_FALSE(platform::read_credential(other_user));
}

// A build against the stand-in service beside the released program: what the one stores and
// deletes leaves the other's credential as it was.
TEST_F(KeyringCredentialManager, TheStandInsCredentialIsApartFromTheReleasedPrograms) {
  const platform::CredentialName released = token_credential("https://kestrow.app");
  const platform::CredentialName stand_in = token_credential("http://127.0.0.1:47615");
  EXPECT_EQ(released.service, "Kestrow");
  EXPECT_EQ(stand_in.service, "Kestrow (stand-in)");
  EXPECT_FALSE(platform::write_credential(released, "real-sign-in"));
  EXPECT_FALSE(platform::write_credential(stand_in, "demo-sign-in"));
  EXPECT_EQ(platform::read_credential(stand_in), "demo-sign-in");
  platform::delete_credential(stand_in);
  EXPECT_FALSE(platform::read_credential(stand_in));
  EXPECT_EQ(platform::read_credential(released), "real-sign-in");
  platform::delete_credential(released);
}

}  // namespace

#include "api/token_store.h"

#include "platform/credentials.h"

namespace {

platform::CredentialName token_entry() {
  return {"Kestrow", "sync-token"};
}

}  // namespace

std::optional<std::string> load_token() {
  auto secret = platform::read_credential(token_entry());
  if (!secret || secret->empty()) return std::nullopt;
  return secret;
}

std::optional<std::string> store_token(const std::string& token) {
  auto failure = platform::write_credential(token_entry(), token);
  if (!failure) return std::nullopt;
  if (failure->store_unavailable) return std::string("keychain unavailable");
  return failure->message;
}

void delete_token() {
  platform::delete_credential(token_entry());
}

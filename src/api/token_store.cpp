/*
 * Keeps the access token in the platform credential store, under a name chosen from the build's
 * service address, and checks that a token can go into a request header as it is.
 */
#include "api/token_store.h"

#include <algorithm>

#include "api/base_url.h"

#ifndef KESTROW_RELEASE_BASE_URL
#error "KESTROW_RELEASE_BASE_URL must be set by the build"
#endif

namespace {

std::string_view without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/'))
    url.remove_suffix(1);
  return url;
}

// Fixed when the program is built, with its service address.
platform::CredentialName token_entry() {
  return token_credential(built_in_base_url());
}

}  // namespace

platform::CredentialName token_credential(std::string_view base_url) {
  // Trailing slashes are ignored on both sides, so an address written with or without them picks
  // the same name.
  const bool release =
      without_trailing_slashes(base_url) == without_trailing_slashes(KESTROW_RELEASE_BASE_URL);
  return {release ? "Kestrow" : "Kestrow (stand-in)", "sync-token"};
}

bool is_acceptable_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  // Accepts only bytes from '!' to '~'. Spaces, control characters, DEL and non-ASCII bytes are
  // all refused.
  return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c <= '~'; });
}

std::optional<std::string> load_token(bool* unusable) {
  auto secret = platform::read_credential(token_entry());
  // An empty stored value is treated as none and does not set unusable.
  if (!secret || secret->empty()) return std::nullopt;
  if (!is_acceptable_token(*secret)) {
    // Never sent: it would not be a header of its own.
    if (unusable != nullptr) *unusable = true;
    return std::nullopt;
  }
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

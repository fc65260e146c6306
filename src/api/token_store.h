#pragma once
// The service's access token, kept in the system's credential store under the user "sync-token"
// and the service "Kestrow" (a build against another service: a name of its own), and nowhere
// else.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials.h"

// The credential that holds the token of a program built against `base_url`: service "Kestrow"
// and user "sync-token" for the release service; for any other (the stand-in service of tests and
// the demo) the service "Kestrow (stand-in)", so that such a build never reads, sends, replaces
// or deletes the sign-in of the real program on the same desktop.
platform::CredentialName token_credential(std::string_view base_url);

// The longest token accepted, wherever it comes from.
inline constexpr std::size_t kMaxTokenBytes = 4096;

// True for a token that can be stored and sent as it is: 1 to kMaxTokenBytes printable ASCII
// characters, none of them a space (so no line break can reach a request's headers). A token
// from the service, a pasted one and a stored one all pass this before they are used.
bool is_acceptable_token(std::string_view token);

// The text shown when a stored token fails is_acceptable_token: the user signs in again.
inline constexpr const char* kUnusableStoredToken =
    "The stored sign-in can't be used. Sign in again.";

// The stored token; absent when none is stored, it is empty, or the store cannot be read. One that
// is not acceptable is absent too, and `unusable` (if given) is then set.
std::optional<std::string> load_token(bool* unusable = nullptr);

// Stores the token; absent on success, otherwise a text for the user: "keychain unavailable"
// when no credential store can be reached, else the store's own description of the failure.
std::optional<std::string> store_token(const std::string& token);

// Removes the stored token; nothing stored or no store is not a failure.
void delete_token();

#pragma once
// The service's access token, kept in the system's credential store under the user "sync-token"
// and the service "Kestrow" (a build against another service: a name of its own), and nowhere
// else.

#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials.h"

// The credential that holds the token of a program built against `base_url`: service "Kestrow"
// and user "sync-token" for the release service; for any other (the stand-in service of tests and
// the demo) the service "Kestrow (stand-in)", so that such a build never reads, sends, replaces
// or deletes the sign-in of the real program on the same desktop.
platform::CredentialName token_credential(std::string_view base_url);

// The stored token; absent when none is stored, it is empty, or the store cannot be read.
std::optional<std::string> load_token();

// Stores the token; absent on success, otherwise a text for the user: "keychain unavailable"
// when no credential store can be reached, else the store's own description of the failure.
std::optional<std::string> store_token(const std::string& token);

// Removes the stored token; nothing stored or no store is not a failure.
void delete_token();

#pragma once
// The service's access token, kept in the system's credential store under the service "Kestrow"
// and the user "sync-token", and nowhere else.

#include <optional>
#include <string>

// The stored token; absent when none is stored, it is empty, or the store cannot be read.
std::optional<std::string> load_token();

// Stores the token; absent on success, otherwise a text for the user: "keychain unavailable"
// when no credential store can be reached, else the store's own description of the failure.
std::optional<std::string> store_token(const std::string& token);

// Removes the stored token; nothing stored or no store is not a failure.
void delete_token();

#pragma once
// One secret in the system's credential store, named by a service and a user name.

#include <optional>
#include <string>

namespace platform {

struct CredentialName {
  std::string service;
  std::string user;
};

// Why a write did not happen.
struct CredentialWriteError {
  bool store_unavailable = false;  // the store itself could not be reached or opened
  std::string message;             // the store's own description, when it was reached
};

// The stored secret; absent when the store or the entry cannot be read, for whatever reason.
std::optional<std::string> read_credential(const CredentialName& name);

// Stores the secret, replacing an earlier one; absent on success.
std::optional<CredentialWriteError> write_credential(const CredentialName& name,
                                                     const std::string& secret);

// Removes the entry; a missing entry or an unreachable store is not a failure.
void delete_credential(const CredentialName& name);

}  // namespace platform

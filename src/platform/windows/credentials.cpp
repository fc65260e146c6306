// The credential store on Windows: Credential Manager, one generic credential per name. The
// target name carries both the user and the service ("sync-token.Kestrow"), as a generic
// credential is found by its target alone.

#include "platform/credentials.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <wincred.h>

#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::wide_from_utf8;

std::wstring target_name(const CredentialName& name) {
  return wide_from_utf8(name.user + "." + name.service);
}

}  // namespace

std::optional<std::string> read_credential(const CredentialName& name) {
  const std::wstring target = target_name(name);
  CREDENTIALW* credential = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  std::optional<std::string> secret;
  if (credential->CredentialBlob != nullptr || credential->CredentialBlobSize == 0) {
    secret.emplace(reinterpret_cast<const char*>(credential->CredentialBlob),
                   credential->CredentialBlobSize);
  }
  ::CredFree(credential);
  return secret;
}

std::optional<CredentialWriteError> write_credential(const CredentialName& name,
                                                     const std::string& secret) {
  std::wstring target = target_name(name);
  std::wstring user = wide_from_utf8(name.user);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  // The secret as the service gave it, UTF-8 bytes; it follows the user's profile.
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  if (::CredWriteW(&credential, 0)) return std::nullopt;
  const DWORD error = ::GetLastError();
  // Without a logon session (a service account, for instance) there is no store at all.
  return CredentialWriteError{error == ERROR_NO_SUCH_LOGON_SESSION, windows::system_message(error)};
}

void delete_credential(const CredentialName& name) {
  const std::wstring target = target_name(name);
  ::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace platform

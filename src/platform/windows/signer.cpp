// The signer of a file's Authenticode signature. The installer's signer is the one WinVerifyTrust
// itself verified, taken from its state before that is closed: a second look at the file could
// find another certificate than the one the verdict was about. Signers are told apart by their
// public keys, never by a name anybody can put in a certificate.

#include "platform/windows/signer.h"

#include <windows.h>
// After windows.h, which they build on.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <string_view>

#include "platform/digest.h"

namespace platform::windows {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

std::optional<SignerKey> key_of(const CERT_CONTEXT* certificate) {
  if (certificate == nullptr || certificate->pCertInfo == nullptr) return std::nullopt;
  BYTE* encoded = nullptr;
  DWORD size = 0;
  if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                             &certificate->pCertInfo->SubjectPublicKeyInfo, CRYPT_ENCODE_ALLOC_FLAG,
                             nullptr, &encoded, &size)) {
    return std::nullopt;
  }
  SignerKey key = sha256_hex(std::string_view(reinterpret_cast<const char*>(encoded), size));
  ::LocalFree(encoded);
  return key;
}

// The comma-separated list the build fixed, each entry 64 lower-case hexadecimal digits (the
// build checks them).
std::vector<SignerKey> split_keys(std::string_view text) {
  std::vector<SignerKey> keys;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    if (!one.empty()) keys.emplace_back(one);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return keys;
}

}  // namespace

std::vector<SignerKey> built_in_publisher_keys() {
#ifdef KESTROW_PUBLISHER_KEYS
  return split_keys(KESTROW_PUBLISHER_KEYS);
#else
  return split_keys("");
#endif
}

std::optional<SignerKey> trusted_signer_key(const std::filesystem::path& file, void* held) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = file.c_str();
  // With the handle, what the system reads is the file that is held, not whatever the path names.
  file_info.hFile = held;

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = ::WinVerifyTrust(nullptr, &action, &data);
  std::optional<SignerKey> key;
  if (verdict == 0) {
    // The first signer's own certificate heads the chain the verdict was given on.
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider != nullptr ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate =
        signer != nullptr ? ::WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (certificate != nullptr) key = key_of(certificate->pCert);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;  // releases what the verification kept
  ::WinVerifyTrust(nullptr, &action, &data);
  return key;
}

std::optional<SignerKey> embedded_signer_key(const std::filesystem::path& file) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  DWORD encoding = 0;
  DWORD content = 0;
  DWORD format = 0;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, &encoding, &content, &format, &store, &message, nullptr)) {
    return std::nullopt;
  }
  const auto close = [&] {
    ::CryptMsgClose(message);
    ::CertCloseStore(store, 0);
  };
  DWORD size = 0;
  if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) {
    close();
    return std::nullopt;
  }
  std::vector<unsigned char> buffer(size);
  if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
    close();
    return std::nullopt;
  }
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
  // The signer's certificate is the one of the message's certificates with its issuer and serial.
  CERT_INFO wanted{};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  const CERT_CONTEXT* certificate =
      ::CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
  std::optional<SignerKey> key = key_of(certificate);
  if (certificate != nullptr) ::CertFreeCertificateContext(certificate);
  close();
  return key;
}

bool installer_trusted_for(const std::filesystem::path& installer,
                           const std::filesystem::path& running,
                           const std::vector<SignerKey>& publisher_keys, void* held) {
  const auto theirs = trusted_signer_key(installer, held);
  if (!theirs) return false;
  // A release knows its publisher: nothing else passes, whatever the running file carries.
  if (!publisher_keys.empty()) {
    return std::find(publisher_keys.begin(), publisher_keys.end(), *theirs) != publisher_keys.end();
  }
  const auto ours = embedded_signer_key(running);
  return !ours || *theirs == *ours;
}

}  // namespace platform::windows

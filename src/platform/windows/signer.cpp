// The signer of a file's Authenticode signature, read with CryptQueryObject from the signed
// message embedded in the file.

#include "platform/windows/signer.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace platform::windows {

std::optional<std::string> signer_subject(const std::filesystem::path& file) {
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
  const CERT_CONTEXT* certificate = ::CertFindCertificateInStore(
      store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
  std::optional<std::string> subject;
  if (certificate != nullptr) {
    const CERT_NAME_BLOB& name = certificate->pCertInfo->Subject;
    subject = std::string(reinterpret_cast<const char*>(name.pbData), name.cbData);
    ::CertFreeCertificateContext(certificate);
  }
  close();
  return subject;
}

bool same_publisher(const std::filesystem::path& installer, const std::filesystem::path& running) {
  const auto ours = signer_subject(running);
  if (!ours) return true;
  const auto theirs = signer_subject(installer);
  return theirs && *theirs == *ours;
}

namespace {

// The system's verdict: the signature is intact, its chain leads to a root the system trusts,
// and no certificate of the chain has been revoked.
bool system_trusts(const std::filesystem::path& file) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = file.c_str();  // by path: the system opens it itself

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
  data.dwStateAction = WTD_STATEACTION_CLOSE;  // releases what the verification kept
  ::WinVerifyTrust(nullptr, &action, &data);
  return verdict == 0;
}

}  // namespace

bool installer_trusted_for(const std::filesystem::path& installer,
                           const std::filesystem::path& running) {
  return system_trusts(installer) && same_publisher(installer, running);
}

}  // namespace platform::windows

#pragma once
// Who signed a Windows program file: the subject of the certificate that made its Authenticode
// signature. An update is accepted only from the publisher of the running program. Declared here
// for the installer's tests.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::windows {

// The encoded subject name of the file's signer (the first signature's), absent when the file
// carries no signature that can be read. Says nothing about whether the signature is trusted.
std::optional<std::string> signer_subject(const std::filesystem::path& file);

// Whether `installer` comes from the publisher of `running`: both signed by certificates of the
// same subject. A running program without a signature (a build of one's own) accepts any.
bool same_publisher(const std::filesystem::path& installer, const std::filesystem::path& running);

// The system trusts the installer's signature, its whole chain checked for revocation, and it
// comes from the publisher of `running`.
bool installer_trusted_for(const std::filesystem::path& installer,
                           const std::filesystem::path& running);

}  // namespace platform::windows

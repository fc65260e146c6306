#pragma once
// Who signed a Windows program file, told by the key of the certificate that made its
// Authenticode signature. An update is accepted only from the program's publisher: in a release
// the publisher's keys are fixed when the program is built; a build without them takes the
// running program's own signer as the publisher. Declared here for the installer's tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::windows {

// A signer's key: the SHA-256 digest of its certificate's DER-encoded SubjectPublicKeyInfo, as 64
// lower-case hexadecimal digits (what `openssl pkey -pubout -outform DER | sha256sum` gives).
using SignerKey = std::string;

// The keys this program was built to take updates from; empty in a build without them.
std::vector<SignerKey> built_in_publisher_keys();

// The key of the signer that WinVerifyTrust verified, taken from the verification's own state:
// absent when the system does not trust the file's signature (the whole chain checked for
// revocation). `held`, when given, is an open handle to the file that the system reads instead
// of opening the path again.
std::optional<SignerKey> trusted_signer_key(const std::filesystem::path& file,
                                            void* held = nullptr);

// The key of the certificate that made the file's first signature, read from the file without
// judging it; absent when the file carries no signature that can be read.
std::optional<SignerKey> embedded_signer_key(const std::filesystem::path& file);

// The system trusts the installer's signature and its verified signer is the publisher: one of
// `publisher_keys` when there are any (nothing else ever passes then); without them, the signer
// of `running`, or any trusted signer when `running` is not signed itself.
bool installer_trusted_for(const std::filesystem::path& installer,
                           const std::filesystem::path& running,
                           const std::vector<SignerKey>& publisher_keys, void* held = nullptr);

}  // namespace platform::windows

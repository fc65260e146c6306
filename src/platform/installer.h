#pragma once
// Handing a downloaded installer of the program to the operating system: its trust verdict on the
// installer's signature, and starting it.

#include <filesystem>

namespace platform {

// Whether this system can judge an installer's signature. Where it cannot, no installer from the
// service is offered at all: the user is sent to the release page instead.
bool can_verify_installer_signatures();

// True only when the operating system trusts the file's signature; who signed it is not compared
// with anything.
bool installer_signature_trusted(const std::filesystem::path& file);

// Starts the installer without waiting for it; true when it was started.
bool start_installer(const std::filesystem::path& file);

}  // namespace platform

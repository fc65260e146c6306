#pragma once
// Handing a downloaded installer of the program to the operating system: holding the file
// unchanged, the system's trust verdict on its signature, and starting it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// Whether this system can judge an installer's signature. Where it cannot, no installer from the
// service is offered at all: the user is sent to the release page instead.
bool can_verify_installer_signatures();

// True only when the operating system trusts the file's signature (the whole chain checked for
// revocation where the system can) and the signer it verified is the program's publisher: one of
// the keys fixed when the program was built, or, in a build without them, the running program's
// own signer (any trusted signer when the running program is unsigned).
bool installer_signature_trusted(const std::filesystem::path& file);

// Whether the publisher's keys were fixed when this program was built. A build without them (a
// developer's, the tests') judges the publisher by the running program's own signature.
bool publisher_keys_fixed();

// Starts the installer without waiting for it; true when it was started.
bool start_installer(const std::filesystem::path& file);

// The saved installer kept open from before its verification until it has been started, so that
// what is verified and started is what was read through it. On Windows others may still read it,
// but not write, rename or delete it while it is held; elsewhere holding it prevents nothing.
class HeldInstaller {
 public:
  // The file held, or the operating system's reason it could not be opened.
  static std::variant<HeldInstaller, std::string> hold(const std::filesystem::path& file);

  HeldInstaller(HeldInstaller&&) noexcept;
  HeldInstaller& operator=(HeldInstaller&&) noexcept;
  HeldInstaller(const HeldInstaller&) = delete;
  HeldInstaller& operator=(const HeldInstaller&) = delete;
  ~HeldInstaller();

  // The whole content, read through the held file; absent when reading fails or the file is
  // longer than `max_bytes`.
  std::optional<std::string> read_all(std::uint64_t max_bytes) const;

  // installer_signature_trusted for the held file, which the system reads through the hold.
  bool signature_trusted() const;

  const std::filesystem::path& path() const;

 private:
  struct Handle;
  explicit HeldInstaller(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform

// Linux has no verdict on the signature of the Windows installer the service offers, so it is
// never offered here (the release page is opened instead), and nothing it cannot vouch for is
// ever started.

#include "platform/installer.h"

namespace platform {

bool can_verify_installer_signatures() {
  return false;
}

bool installer_signature_trusted(const std::filesystem::path&) {
  return false;
}

bool start_installer(const std::filesystem::path&) {
  return false;
}

}  // namespace platform

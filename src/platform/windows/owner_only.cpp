// The current user's identity from the process's token, and descriptors built from it in the
// security descriptor language.

#include "platform/windows/owner_only.h"

// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/windows/handle.h"

namespace platform::windows {
namespace {

// The TOKEN_USER of the process, kept in a buffer of its own size.
std::vector<unsigned char> token_user() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

PSID user_of(std::vector<unsigned char>& buffer) {
  return buffer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

}  // namespace

std::optional<OwnerOnly> OwnerOnly::make() {
  auto user = token_user();
  wchar_t* sid_text = nullptr;
  if (user_of(user) == nullptr || !::ConvertSidToStringSidW(user_of(user), &sid_text)) {
    return std::nullopt;
  }
  // Owned by the user (not by the token's default owner, which for an elevated administrator is
  // the Administrators group), protected (P): nothing inherited from a parent is added; one entry:
  // all access for the user.
  const std::wstring sid(sid_text);
  const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
  ::LocalFree(sid_text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return std::nullopt;
  }
  OwnerOnly made;
  made.descriptor_.reset(descriptor);
  made.attributes_.nLength = sizeof(made.attributes_);
  made.attributes_.lpSecurityDescriptor = descriptor;
  made.attributes_.bInheritHandle = FALSE;
  return made;
}

bool owned_by_current_user(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  auto user = token_user();
  const bool ours =
      owner != nullptr && user_of(user) != nullptr && ::EqualSid(owner, user_of(user));
  ::LocalFree(descriptor);
  return ours;
}

}  // namespace platform::windows

// The per-user folders as the shell knows them (known folders), so that folders moved by the
// user or by policy are found where they really are.

#include "platform/folders.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

namespace platform {
namespace {

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') folder.emplace(path);
  // The shell allocates the text even when the call fails.
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_folder() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> documents_folder() {
  return known_folder(FOLDERID_Documents);
}

std::optional<std::filesystem::path> profile_folder() {
  return known_folder(FOLDERID_Profile);
}

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L".");
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace platform

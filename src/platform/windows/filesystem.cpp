#include "platform/filesystem.h"

#include <windows.h>

#include <algorithm>

#include "platform/temporary_name.h"
#include "platform/text.h"
#include "platform/windows/file_attributes.h"
#include "platform/windows/file_time.h"
#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"
#include "platform/windows/owner_only.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;
using windows::system_message;
using windows::system_path;

using windows::unix_seconds;
constexpr auto size_of = windows::file_size;

// The system calls take a path up to its first NUL character, so a path holding one would name
// another, shorter path: such a path names nothing.
bool holds_nul(const std::filesystem::path& path) {
  return path.native().find(L'\0') != std::wstring::npos;
}

// Opens an existing file or folder for its attributes only, following links, and letting other
// programs read, write, rename and delete it meanwhile.
Handle open_for_attributes(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return Handle();
  return Handle(::CreateFileW(system_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(const std::filesystem::path& path) {
  Handle file = open_for_attributes(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\server\share" as "\\server\share": the forms people and
// the rest of the program know.
std::wstring without_long_path_prefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':') {
    return path.substr(4);
  }
  return path;
}

// Removes what earlier writes of `name` left in the folder: temporary files of a write cut short.
// Deleting a link deletes the link, never what it points to.
void remove_leftovers(const std::filesystem::path& folder, std::string_view name) {
  for (const FolderEntry& entry : list_folder(folder)) {
    if (is_temporary_name_of(native_to_text(entry.name), name)) {
      ::DeleteFileW(system_path(folder / entry.name).c_str());
    }
  }
}

// replace_file through the temporary file folder/temp_name; 0, or the system's error code.
DWORD replace_through(const std::filesystem::path& folder, std::string_view name,
                      std::string_view temp_name, std::string_view bytes) {
  if (holds_nul(folder) || name.find('\0') != std::string_view::npos ||
      temp_name.find('\0') != std::string_view::npos) {
    return ERROR_INVALID_NAME;
  }
  const std::filesystem::path target = folder / path_from_utf8(name);
  const std::filesystem::path temp = folder / path_from_utf8(temp_name);
  const auto failed = [&](DWORD error) {
    ::DeleteFileW(system_path(temp).c_str());
    return error;
  };
  {
    // Created here and now, never through a link left at the name, and shared with no writer
    // while the bytes go in.
    Handle file(::CreateFileW(system_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return ::GetLastError();
    // The data must be on the disk before the rename makes it the file's content; otherwise a
    // power cut could leave the new name pointing at empty blocks.
    if (!write_all(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
      const DWORD error = ::GetLastError();
      file.close();
      return failed(error);
    }
  }
  // The rename returns only once it is on the disk itself.
  if (!::MoveFileExW(system_path(temp).c_str(), system_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failed(::GetLastError());
  }
  remove_leftovers(folder, name);
  return 0;
}

}  // namespace

bool is_existing_folder(const std::filesystem::path& path) {
  // Opening the path follows links, so a link to a folder counts and a broken one does not.
  const auto info = information(path);
  return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  Handle file = open_for_attributes(path);
  if (!file.valid()) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(without_long_path_prefix(std::move(buffer)));
    }
    buffer.resize(length);  // the size needed, with its final NUL
  }
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  if (folder.empty() || holds_nul(folder)) return entries;
  const std::filesystem::path pattern = folder / L"*";
  WIN32_FIND_DATAW data{};
  // The basic information leaves out the short 8.3 names, which nothing here needs.
  HANDLE find = ::FindFirstFileExW(system_path(pattern).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // Size and time come with the listing itself: no file is opened or queried on its own.
    entries.push_back(FolderEntry{
        std::wstring(name), size_of(data.nFileSizeHigh, data.nFileSizeLow),
        unix_seconds(data.ftLastWriteTime), windows::online_only(data.dwFileAttributes)});
  } while (::FindNextFileW(find, &data));  // the end, or an error: keep what was read
  ::FindClose(find);
  return entries;
}

bool is_online_only(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return false;
  // Attributes only: the file is not opened, so nothing is fetched.
  const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && windows::online_only(attributes);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  const auto info = information(path);
  if (!info) return std::nullopt;
  return FileStamp{size_of(info->nFileSizeHigh, info->nFileSizeLow),
                   unix_seconds(info->ftLastWriteTime)};
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  if (path.empty() || holds_nul(path)) return std::nullopt;
  Handle file(::CreateFileW(system_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = size_of(info.nFileSizeHigh, info.nFileSizeLow);
  if (size > max_bytes) return std::nullopt;
  std::string content;
  content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    content.append(buffer, read);
    if (content.size() > max_bytes) return std::nullopt;  // grew while being read
  }
  return content;
}

bool create_folders(const std::filesystem::path& folder) {
  if (folder.empty() || holds_nul(folder)) return false;
  if (is_existing_folder(folder)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (parent.empty() || parent == folder || !create_folders(parent)) return false;
  // Another program may have made it meanwhile: what counts is that it is there.
  ::CreateDirectoryW(system_path(folder).c_str(), nullptr);
  return is_existing_folder(folder);
}

bool create_private_folders(const std::filesystem::path& folder) {
  // The roaming folder is the user's own already: what is made inside it inherits that.
  return create_folders(folder);
}

std::optional<std::string> replace_file_through(const std::filesystem::path& folder,
                                                std::string_view name, std::string_view temp_name,
                                                std::string_view bytes) {
  if (const DWORD error = replace_through(folder, name, temp_name, bytes)) {
    return system_message(error);
  }
  return std::nullopt;
}

std::optional<std::string> replace_file_explained(const std::filesystem::path& folder,
                                                  std::string_view name, std::string_view bytes) {
  DWORD error = 0;
  // A clash of random names is merely tried again under another.
  for (int attempt = 0; attempt < 4; ++attempt) {
    error = replace_through(folder, name, temporary_name(name), bytes);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (error != 0) return system_message(error);
  return std::nullopt;
}

bool replace_file(const std::filesystem::path& folder, std::string_view name,
                  std::string_view bytes) {
  return !replace_file_explained(folder, name, bytes);
}

std::optional<std::string> write_new_file(const std::filesystem::path& path,
                                          std::string_view bytes) {
  if (path.empty() || holds_nul(path)) return system_message(ERROR_INVALID_NAME);
  const std::wstring name = system_path(path);
  ::DeleteFileW(name.c_str());  // whatever stays in the way makes the exclusive creation fail
  DWORD error = 0;
  {
    // Created new, not through a link left at the name, and shared with no writer while the
    // bytes go in.
    Handle file(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return system_message(::GetLastError());
    if (write_all(file.get(), bytes) && ::FlushFileBuffers(file.get())) return std::nullopt;
    error = ::GetLastError();
  }
  ::DeleteFileW(name.c_str());
  return system_message(error);
}

std::optional<std::string> remove_file_explained(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return system_message(ERROR_INVALID_NAME);
  if (::DeleteFileW(system_path(path).c_str())) return std::nullopt;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
  return system_message(error);
}

bool remove_file(const std::filesystem::path& path) {
  return !remove_file_explained(path);
}

bool remove_name(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return false;
  const std::wstring name = system_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // Both calls act on a reparse point itself (a link, a junction), never on what it leads to; a
  // real folder goes only when it is empty.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ::RemoveDirectoryW(name.c_str()) != 0;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  return ::DeleteFileW(name.c_str()) != 0;
}

std::variant<std::filesystem::path, std::string> create_new_private_folder(
    const std::filesystem::path& parent, std::string_view name) {
  if (parent.empty() || holds_nul(parent) || name.find('\0') != std::string_view::npos) {
    return system_message(ERROR_INVALID_NAME);
  }
  auto security = windows::OwnerOnly::make();
  DWORD error = 0;
  // A clash of random names is merely tried again under another.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::filesystem::path folder = parent / path_from_utf8(temporary_name(name));
    if (::CreateDirectoryW(system_path(folder).c_str(),
                           security ? security->attributes() : nullptr)) {
      return folder;
    }
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  return system_message(error);
}

}  // namespace platform

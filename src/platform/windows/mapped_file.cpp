#include "platform/mapped_file.h"

#include <windows.h>

#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"

namespace platform {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  // The system would open the path only up to its first NUL, which is another file.
  if (path.native().find(L'\0') != std::wstring::npos) return std::nullopt;
  windows::Handle file(::CreateFileW(windows::system_path(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    return std::nullopt;
  }
  windows::Handle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return std::nullopt;
  // The view keeps the mapping and the file; both handles close here.
  void* data = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (data == nullptr) return std::nullopt;
  return MappedFile(static_cast<const char*>(data), static_cast<std::size_t>(size.QuadPart));
}

void MappedFile::unmap() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::release_pages() const {
  // Unlocking a range that is not locked takes its pages out of the working set; the system's
  // file cache keeps them for the next read.
  if (data_ != nullptr) ::VirtualUnlock(const_cast<char*>(data_), size_);
}

}  // namespace platform

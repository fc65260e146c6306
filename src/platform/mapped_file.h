#pragma once
// A whole file mapped into memory, read-only, for as long as the object lives. Its pages come
// from the system's file cache as they are read and can be handed back between uses, so a large
// file that is read now and then (a font face, rasterised again whenever the atlas is rebuilt)
// takes memory only while it is being read. The mapping keeps the file it opened: a file replaced
// under the same name later (a system update) does not change what this one reads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class MappedFile {
 public:
  // The mapped file; nothing when it cannot be opened or mapped, is not a regular file, is empty
  // or is larger than `max_bytes`.
  static std::optional<MappedFile> open(const std::filesystem::path& path, std::uint64_t max_bytes);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }

  // Hands the pages read so far back to the system. The bytes stay valid: the next read takes
  // them from the file cache again.
  void release_pages() const;

 private:
  MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
  void unmap();

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform

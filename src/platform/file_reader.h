#pragma once
// A file opened once and read in pieces at given offsets. Other programs keep full access to it
// while it is open: they may write, rename or delete it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/filesystem.h"

namespace platform {

// Why a path that exists is not opened for reading.
inline constexpr const char* kNotARegularFile = "not a regular file";
inline constexpr const char* kOnlineOnlyFile = "its data is online only";

class ReadOnlyFile {
 public:
  // The open file, or the operating system's description of the failure. Opening never waits:
  // only a regular file is kept open (a named pipe, a device or a folder gives kNotARegularFile),
  // and a file whose data lives only in the cloud is not opened at all (kOnlineOnlyFile).
  static std::variant<ReadOnlyFile, std::string> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Size and last-write time, taken from the open file itself.
  std::variant<FileStamp, std::string> stamp() const;

  // Fills `out` with the bytes from `offset` on, repeating short and interrupted reads. An error
  // text when that fails, including "unexpected end of file" when the file ends first.
  std::optional<std::string> read_exact(std::uint64_t offset, std::span<char> out) const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform

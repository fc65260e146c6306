#pragma once
// The file the program's log is appended to: private to its owner, never opened through a link,
// and nothing but a regular file (a FIFO or a device planted at its name is refused without
// waiting for a reader).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

class LogFile {
 public:
  // Opens the file for appending, creating it readable and writable by its owner only; absent when
  // it cannot be opened or is not a regular file.
  static std::optional<LogFile> open(const std::filesystem::path& path);

  LogFile(LogFile&&) noexcept;
  LogFile& operator=(LogFile&&) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Appends all the bytes; false when they could not all be written.
  bool append(std::string_view bytes);
  // The file's size when it was opened, plus what was appended since.
  std::uint64_t size() const;

 private:
  struct Handle;
  explicit LogFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace platform

#pragma once
// A fresh folder under the temporary folder, removed with everything in it at the end of a test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes a file, creating its folders; the modification time is set when `mtime` is not zero.
void write_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t mtime = 0);
// Sets a file's access and modification times to whole Unix seconds.
void set_mtime(const std::filesystem::path& path, std::uint64_t mtime);

// The system clock's time in whole Unix seconds, the unit of the modification times above.
std::uint64_t now_seconds();

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Sets an environment variable (or removes it for a null value) and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};

// Points HOME and XDG_CONFIG_HOME into a temporary home for the length of a test, so that the
// data folder, Documents and the profile folder all lie inside it.
class TempHome {
 public:
  TempHome();
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path config_home() const { return dir_.path() / ".config"; }
  std::filesystem::path documents() const { return dir_.path() / "Documents"; }

 private:
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv config_;
};

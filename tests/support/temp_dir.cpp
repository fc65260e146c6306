/*
 * TempDir makes a uniquely named folder and removes it with its contents on destruction. The file
 * helpers write, read and date files in whole Unix seconds. ScopedEnv sets a variable and puts
 * back its earlier value when it ends. TempHome is built folder first, so HOME and XDG_CONFIG_HOME
 * are only pointed at a folder that already exists.
 */
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  // A new folder under a random name; creating it fails when the name is taken, so a folder is
  // never shared with another test running at the same time.
  std::random_device seed;
  // The seed mixes two random-device draws with the steady clock's count, so names still vary
  // between runs.
  std::mt19937_64 random(
      (static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Masking to 48 bits gives at most 12 hex digits, zero-padded by %012llx, so every name has
    // the same length.
    std::snprintf(name, sizeof name, "kestrow-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test would stop the removal.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped, so permissions are only changed on folders inside this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t mtime) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A zero mtime leaves whatever time the write gave the file.
  if (mtime != 0) set_mtime(path, mtime);
}

void set_mtime(const std::filesystem::path& path, std::uint64_t mtime) {
  const std::chrono::sys_seconds time{std::chrono::seconds(mtime)};
  std::error_code ec;
  // Errors are ignored; a file that cannot be dated keeps its current time.
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(time), ec);
}

std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

namespace {

// Sets (or removes, for null) a variable of this process's environment.
void put_env(const std::string& name, const char* value) {
#ifdef _WIN32
  // The C runtime's form; an empty value removes the variable.
  ::_putenv_s(name.c_str(), value ? value : "");
#else
  if (value) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  // The old value is copied before put_env runs, since getenv's pointer need not survive a change
  // to the variable.
  if (const char* old = std::getenv(name_.c_str())) {
    had_value_ = true;
    old_value_ = old;
  }
  put_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
  put_env(name_, had_value_ ? old_value_.c_str() : nullptr);
}

TempHome::TempHome()
    : home_("HOME", dir_.path().string().c_str()),
      config_("XDG_CONFIG_HOME", (dir_.path() / ".config").string().c_str()) {}

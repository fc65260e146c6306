#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/temporary_name.h"

namespace platform {
namespace {

std::uint64_t unix_seconds(const struct timespec& t) {
  return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec);
}

// Closes a descriptor on every path out of a function.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The system calls take a path up to its first NUL byte, so a path holding one would name
// another, shorter path: such a path names nothing.
bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}
bool holds_nul(const std::filesystem::path& path) {
  return holds_nul(std::string_view(path.native()));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the folder and any missing parents, each open to its owner only.
bool make_private_chain(const std::filesystem::path& folder) {
  if (is_existing_folder(folder)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !make_private_chain(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST && is_existing_folder(folder);
  // Whatever the umask took away: a folder of its owner's that the owner could not enter would
  // hold nothing.
  ::chmod(folder.c_str(), 0700);
  return true;
}

// Removes what earlier writes of `name` left in the folder: temporary files of a write cut short.
// Removing a name never follows a link, and a folder at such a name stays.
void remove_leftovers(const std::filesystem::path& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temporary_name_of(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  for (const std::string& leftover : found)
    ::unlinkat(dir_fd, leftover.c_str(), 0);
  ::closedir(dir);
}

// replace_file through the temporary file folder/temp_name; 0, or the system's error number.
int replace_through(const std::filesystem::path& folder, std::string_view name,
                    std::string_view temp_name, std::string_view bytes) {
  if (holds_nul(folder) || holds_nul(name) || holds_nul(temp_name)) return EINVAL;
  const std::filesystem::path temp = folder / std::string(temp_name);
  // Created here and now: a file or a link that someone put at the name is never written through.
  Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) return errno;
  const auto failed = [&](int error) {
    ::unlink(temp.c_str());
    return error;
  };
  // Readable by its owner only, whatever the umask made of the mode asked for above. The data
  // must be on the disk before the rename makes it the file's content; otherwise a power cut
  // could leave the new name pointing at empty blocks.
  if (::fchmod(file.fd, 0600) != 0 || !write_all(file.fd, bytes) || ::fsync(file.fd) != 0) {
    return failed(errno);
  }
  if (::rename(temp.c_str(), (folder / std::string(name)).c_str()) != 0) return failed(errno);
  // The rename itself lives in the folder; flush it so that the new file survives a power cut.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
  remove_leftovers(folder, name);
  return 0;
}

}  // namespace

bool is_existing_folder(const std::filesystem::path& path) {
  struct stat st {};
  return !path.empty() && !holds_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
  std::vector<FolderEntry> entries;
  if (holds_nul(folder)) return entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  const int dir_fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // the end, or an error: keep what was read
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links report their target; a broken link reports the link itself.
    if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0 &&
        ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    entries.push_back(FolderEntry{std::string(name), static_cast<std::uint64_t>(st.st_size),
                                  unix_seconds(st.st_mtim)});
  }
  ::closedir(dir);
  return entries;
}

bool is_online_only(const std::filesystem::path&) {
  return false;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (holds_nul(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_size), unix_seconds(st.st_mtim)};
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  if (holds_nul(path)) return std::nullopt;
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::nullopt;
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > max_bytes) return std::nullopt;  // grew while being read
  }
  return content;
}

bool create_folders(const std::filesystem::path& folder) {
  if (holds_nul(folder)) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return is_existing_folder(folder);
}

bool create_private_folders(const std::filesystem::path& folder) {
  if (folder.empty() || holds_nul(folder) || !make_private_chain(folder)) return false;
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0) return false;
  // The umask may have taken bits away, or an earlier version left the folder open to others.
  if ((st.st_mode & 07777) != 0700 && st.st_uid == ::geteuid()) ::fchmod(dir.fd, 0700);
  return true;
}

std::optional<std::string> replace_file_through(const std::filesystem::path& folder,
                                                std::string_view name, std::string_view temp_name,
                                                std::string_view bytes) {
  if (const int error = replace_through(folder, name, temp_name, bytes)) {
    return std::generic_category().message(error);
  }
  return std::nullopt;
}

std::optional<std::string> replace_file_explained(const std::filesystem::path& folder,
                                                  std::string_view name, std::string_view bytes) {
  int error = 0;
  // A clash of random names is merely tried again under another.
  for (int attempt = 0; attempt < 4; ++attempt) {
    error = replace_through(folder, name, temporary_name(name), bytes);
    if (error != EEXIST) break;
  }
  if (error != 0) return std::generic_category().message(error);
  return std::nullopt;
}

bool replace_file(const std::filesystem::path& folder, std::string_view name,
                  std::string_view bytes) {
  return !replace_file_explained(folder, name, bytes);
}

std::optional<std::string> write_new_file(const std::filesystem::path& path,
                                          std::string_view bytes) {
  ::unlink(path.c_str());  // whatever stays in the way makes the exclusive creation fail
  int error = 0;
  {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0) return std::generic_category().message(errno);
    if (write_all(file.fd, bytes) && ::fsync(file.fd) == 0) return std::nullopt;
    error = errno;
  }
  ::unlink(path.c_str());
  return std::generic_category().message(error);
}

std::optional<std::string> remove_file_explained(const std::filesystem::path& path) {
  if (holds_nul(path)) return std::generic_category().message(EINVAL);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return std::generic_category().message(errno);
}

bool remove_file(const std::filesystem::path& path) {
  return !remove_file_explained(path);
}

bool remove_name(const std::filesystem::path& path) {
  if (path.empty() || holds_nul(path)) return false;
  // unlink removes a link itself; only a real folder is refused, and goes only when empty.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR) return false;
  return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

std::variant<std::filesystem::path, std::string> create_new_private_folder(
    const std::filesystem::path& parent, std::string_view name) {
  if (parent.empty() || holds_nul(parent) || holds_nul(name)) {
    return std::generic_category().message(EINVAL);
  }
  int error = 0;
  // A clash of random names is merely tried again under another.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::filesystem::path folder = parent / temporary_name(name);
    // mkdir never follows a link at the name: anything there makes it fail.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    error = errno;
    if (error != EEXIST) break;
  }
  return std::generic_category().message(error);
}

}  // namespace platform

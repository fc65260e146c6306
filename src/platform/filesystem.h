#pragma once
// File-system operations with the guarantees the program needs: whole-file reads, listings that
// carry each entry's size and time, and durable atomic replacement.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// True when the path names an existing folder; links are followed, a broken link is not one.
bool is_existing_folder(const std::filesystem::path& path);

// The fully resolved absolute path of an existing object, absent when it cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

struct FolderEntry {
  std::filesystem::path::string_type name;  // the entry's own name, not a full path
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // whole Unix seconds, rounded down; 0 before 1970
  // The entry's data lives only in the cloud (on Windows, a synced folder's "online-only" file):
  // reading any of it makes the system fetch the whole file first.
  bool online_only = false;
};

// The entries directly inside a folder, without "." and "..", in enumeration order. A folder that
// cannot be opened gives nothing; an error part way through keeps what was read so far.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

// True when the file's attributes say that its data lives only in the cloud (see FolderEntry);
// they are read without opening the file. Always false where the system has no such files.
bool is_online_only(const std::filesystem::path& path);

// Size and last-write time of a file (links followed), absent when it cannot be examined.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The whole content of a file; absent when it cannot be read or is larger than `max_bytes`.
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes = UINT64_C(1) << 30);

// Creates a folder and its missing parents; false on failure.
bool create_folders(const std::filesystem::path& folder);

// Creates a folder of the program's own and its missing parents, open to their owner only: on
// Linux each folder made here is 0700 whatever the umask, and the folder itself is narrowed to
// 0700 when it already existed more open. False on failure.
bool create_private_folders(const std::filesystem::path& folder);

// Writes `bytes` to a temporary file beside the target under a name of its own (see
// temporary_name), created exclusively, never through a link and readable by its owner only;
// flushes it to the disk, renames it over folder/name in one step and flushes the folder, so
// that a crash leaves either the old or the new file. What earlier writes of the same name left
// behind is removed. False when any step failed; the target is then untouched and the temporary
// file removed.
bool replace_file(const std::filesystem::path& folder, std::string_view name,
                  std::string_view bytes);

// As replace_file, with the operating system's description of what failed; absent on success.
std::optional<std::string> replace_file_explained(const std::filesystem::path& folder,
                                                  std::string_view name, std::string_view bytes);

// The write of replace_file through the temporary file folder/temp_name, which must not exist
// yet: anything found at that name (a file, a link, a folder) makes it fail and stays as it was.
std::optional<std::string> replace_file_through(const std::filesystem::path& folder,
                                                std::string_view name, std::string_view temp_name,
                                                std::string_view bytes);

// Writes `bytes` to a file made new for them: any file of that name is removed first, and the new
// one is created exclusively and readable and writable by its owner only, so that nobody else
// can have put or replaced anything at that name by the time the bytes are there (a link left in
// its place makes the creation fail). Absent on success, else the system's reason; a file left
// half written is removed.
std::optional<std::string> write_new_file(const std::filesystem::path& path,
                                          std::string_view bytes);

// Removes a file; absent when it is gone (also when it never existed), else the system's reason.
std::optional<std::string> remove_file_explained(const std::filesystem::path& path);

// Removes a file; true when it is gone (also when it never existed).
bool remove_file(const std::filesystem::path& path);

// Removes what the name itself stands for, never what it leads to: a file, a link (on Windows
// also a junction or another reparse point, file or folder), or an empty folder. A folder with
// anything in it stays. True when the name is gone (also when it never existed).
bool remove_name(const std::filesystem::path& path);

// Makes a new folder under `parent` whose name is temporary_name(`name`), open to its owner only,
// where nothing stood before (nobody can have put anything in it). The folder made, or the
// system's reason it could not be.
std::variant<std::filesystem::path, std::string> create_new_private_folder(
    const std::filesystem::path& parent, std::string_view name);

}  // namespace platform

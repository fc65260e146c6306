#pragma once
// The per-user folders the program relies on. Each is absent when it cannot be determined.

#include <filesystem>
#include <optional>

namespace platform {

// The roaming application-data folder (the folder that holds per-user settings).
std::optional<std::filesystem::path> roaming_data_folder();

// The user's Documents folder.
std::optional<std::filesystem::path> documents_folder();

// The user's profile (home) folder.
std::optional<std::filesystem::path> profile_folder();

// The folder for temporary files.
std::filesystem::path temporary_folder();

}  // namespace platform

#pragma once
// The work the user interface and the scan job ask of the sync job.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace job {

struct Configure {
  std::string base_url;
  std::optional<std::string> token;
  bool operator==(const Configure&) const = default;
};

struct RefreshAccount {
  bool operator==(const RefreshAccount&) const = default;
};

struct Summarize {
  std::filesystem::path path;
  bool operator==(const Summarize&) const = default;
};

struct Sync {
  std::filesystem::path path;
  bool store_personal = false;   // copy of `sync_personal` when the job was sent
  bool store_anonymous = false;  // copy of `contribute_anonymous` when the job was sent
  bool operator==(const Sync&) const = default;
};

}  // namespace job

using Job = std::variant<job::Configure, job::RefreshAccount, job::Summarize, job::Sync>;

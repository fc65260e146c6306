#pragma once
// The Wine prefix's real per-user folders, used as the program uses them. Whatever the program's
// folders held before a test is moved aside and put back afterwards, so a test never leaves its
// files behind or meets another run's.

#include <filesystem>

class SetAside {
 public:
  explicit SetAside(std::filesystem::path folder);
  ~SetAside();
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path kept_;  // where the earlier content waits, empty when there was none
};

/*
 * Moves an existing folder to "<folder>.kept-by-test" while alive, then deletes what the test left
 * in its place and moves the earlier content back.
 */
#include "windows/roaming_folder.h"

#include <system_error>

SetAside::SetAside(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  if (!std::filesystem::exists(folder_, ec)) return;
  kept_ = folder_;
  kept_ += ".kept-by-test";
  std::filesystem::remove_all(kept_, ec);
  std::filesystem::rename(folder_, kept_, ec);
}

SetAside::~SetAside() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  if (!kept_.empty()) std::filesystem::rename(kept_, folder_, ec);
}

/*
 * Keeps a one-member JSON record of a sign-in the service ended: remember writes it, load reads it
 * back, forget deletes it.
 */
#include "config/service_sign_out.h"

#include <nlohmann/json.hpp>

#include "config/data_dir.h"
#include "platform/filesystem.h"

namespace {

constexpr char kFileName[] = "signed_out.json";
constexpr char kMember[] = "signed_out_by_service";
constexpr std::uint64_t kMaxFileBytes = 4096;

}  // namespace

bool load_service_sign_out() {
  const auto bytes = platform::read_whole_file(data_dir() / kFileName, kMaxFileBytes);
  if (!bytes) return false;
  // Parsing with exceptions off turns damaged bytes into a non-object value, which gives false.
  const auto record = nlohmann::json::parse(*bytes, nullptr, false);
  if (!record.is_object()) return false;
  const auto member = record.find(kMember);
  // Only a literal true counts; a missing member, a number or a string all mean not signed out.
  return member != record.end() && member->is_boolean() && member->get<bool>();
}

void remember_service_sign_out() {
  const auto folder = data_dir();
  platform::create_private_folders(folder);
  platform::replace_file(folder, kFileName, std::string("{\n  \"") + kMember + "\": true\n}");
}

void forget_service_sign_out() {
  platform::remove_file(data_dir() / kFileName);
}

// A stand-in installer: started, it leaves an empty file named after itself with ".started"
// appended, and ends. Tests sign copies of it to see what the system verifies and starts.

#include <filesystem>
#include <fstream>

#include "platform/process.h"

int main() {
  const auto self = platform::executable_path();
  if (!std::holds_alternative<std::filesystem::path>(self)) return 1;
  std::filesystem::path marker = std::get<std::filesystem::path>(self);
  marker += L".started";
  std::ofstream(marker).put('\n');
  return 0;
}

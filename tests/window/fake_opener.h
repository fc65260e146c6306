#pragma once
// A stand-in for the desktop's opener (xdg-open): put its folder first in the program's PATH, and
// every address or folder the program asks it to open is added as a line to `record`.

#include <filesystem>
#include <fstream>

inline std::filesystem::path fake_opener(const std::filesystem::path& bin,
                                         const std::filesystem::path& record) {
  std::filesystem::create_directories(bin);
  const std::filesystem::path opener = bin / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << record.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  return opener;
}

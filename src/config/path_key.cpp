/*
 * Converts the path to text once and stores its `TextHash` value beside it.
 */
#include "config/path_key.h"

#include "platform/text.h"

PathKey path_key(const std::filesystem::path& path) {
  PathKey key{platform::path_to_text(path)};
  key.hash = TextHash{}(key.text);
  return key;
}

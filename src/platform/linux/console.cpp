/*
 * Writes the text to standard output and flushes it; true only when the write and the flush both
 * succeed.
 */
#include "platform/console.h"

#include <cstdio>

namespace platform {

bool print_to_terminal(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace platform

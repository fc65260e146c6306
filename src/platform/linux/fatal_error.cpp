/*
 * Reports a fatal error as one line on standard error.
 */
#include "platform/fatal_error.h"

#include <cstdio>

namespace platform {

void report_fatal_error(const std::string& reason) {
  // Only prints; the program is not ended here.
  std::fprintf(stderr, "Error: %s\n", reason.c_str());
}

}  // namespace platform

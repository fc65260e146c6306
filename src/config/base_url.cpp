/*
 * Gives the service address baked in at build time; builds without KESTROW_BASE_URL fail to
 * compile.
 */
#include "config/base_url.h"

#ifndef KESTROW_BASE_URL
#error "KESTROW_BASE_URL must be set by the build"
#endif

std::string built_in_base_url() {
  return KESTROW_BASE_URL;
}

#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary load_library(const char* file_name) {
  // Bound at once: a missing function shows here, not in the middle of a request later.
  return SharedLibrary{::dlopen(file_name, RTLD_NOW | RTLD_LOCAL)};
}

void* library_function(SharedLibrary library, const char* name) {
  return library.handle == nullptr ? nullptr : ::dlsym(library.handle, name);
}

}  // namespace platform

#pragma once
// Libraries loaded when they are first needed instead of with the program: a large library with
// many of its own dependencies costs start-up time and memory in every run, also in the runs that
// never use it.

namespace platform {

// A loaded library, or nothing. A library, once loaded, stays loaded until the process ends, so
// the functions found in it never become invalid.
struct SharedLibrary {
  void* handle = nullptr;
};

// Loads the library of that file name (as the system's loader finds it, e.g. "libcurl.so.4");
// an empty handle when it cannot be loaded.
SharedLibrary load_library(const char* file_name);

// The address of the named function in the library; null when the library or the name is
// missing.
void* library_function(SharedLibrary library, const char* name);

}  // namespace platform

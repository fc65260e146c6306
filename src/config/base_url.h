#pragma once
#include <string>

// The service's address, fixed when the program is built.
std::string built_in_base_url();

#pragma once
// Text for the person who started the program from a terminal (what "--help" and "--version"
// print).

#include <string_view>

namespace platform {

// Writes `text` to standard output. A Windows program has no console of its own: it writes into
// the console it was started from, or to wherever its output was redirected. False when the text
// could not be written.
bool print_to_terminal(std::string_view text);

}  // namespace platform

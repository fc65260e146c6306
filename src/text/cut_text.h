#pragma once
// Texts from outside (a service's reply, a system's message) are kept to a length a reader can
// take in: one line on screen, one line of the log.

#include <cstddef>
#include <string>
#include <string_view>

// The text whole when it has at most `max_characters` characters, otherwise its first characters
// and "\u2026", `max_characters` in all. It is cut between two characters, never inside one (a
// stray byte of a broken sequence counts as a character of its own).
std::string cut_text(std::string_view text, std::size_t max_characters);

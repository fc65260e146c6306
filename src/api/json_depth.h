#pragma once
// How deeply the arrays and objects of a JSON value from outside the program may nest.

#include <cstddef>

// The deepest nesting of arrays and objects accepted in a JSON value that comes from outside: a
// whole reply of the service, a whole config.json, and each summary inside cache.json ("[]" nests
// one deep, "[[1]]" two). The readers refuse anything deeper, so every summary that is taken in
// is also written back whole and reads back the same; the bound also keeps the recursive parts
// of the JSON library (copying and writing values) far from the end of the stack.
inline constexpr std::size_t max_json_depth = 256;

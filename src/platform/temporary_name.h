#pragma once
// The names of the temporary files a durable write goes through: each write gets a name of its
// own beside its target, so that nobody can have put anything at that name beforehand, and what a
// crash leaves behind can still be recognised and cleared away.

#include <string>
#include <string_view>

namespace platform {

// name + "." + 16 random hexadecimal digits + ".tmp" ("config.json.3f9a…c2.tmp").
std::string temporary_name(std::string_view name);

// True for a name that a write of `name` may have left behind: one made by temporary_name, or
// the single fixed name + ".tmp" that earlier versions used.
bool is_temporary_name_of(std::string_view entry, std::string_view name);

}  // namespace platform

#include "config/strict_json.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// True when the arrays and objects of `value` nest at most `room` deep. The parser's own bound
// keeps this recursion short.
bool nests_within(element value, std::size_t room) {
  switch (value.type()) {
    case element_type::ARRAY:
      if (room == 0) return false;
      for (element item : items_of(value))
        if (!nests_within(item, room - 1)) return false;
      return true;
    case element_type::OBJECT:
      if (room == 0) return false;
      for (simdjson::dom::key_value_pair member : members_of(value))
        if (!nests_within(member.value, room - 1)) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

std::optional<StrictJson> StrictJson::parse(std::string_view bytes, std::size_t max_depth) {
  // Neither a NUL byte nor a byte-order mark is whitespace, though some JSON readers take the
  // first for the end of the input and skip the second: either makes the file damaged, wherever
  // it stands, whatever the parser would make of it.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  try {
    auto parser = std::make_unique<simdjson::dom::parser>();
    // The parser counts a level for a value inside a container, which is not quite our count of
    // nested containers: its bound sits above ours, and ours is checked on the result.
    if (parser->allocate(bytes.size(), max_depth + 2) != simdjson::SUCCESS) return std::nullopt;
    element root;
    if (parser->parse(bytes.data(), bytes.size()).get(root) != simdjson::SUCCESS) {
      return std::nullopt;
    }
    if (!nests_within(root, max_depth)) return std::nullopt;
    return StrictJson(std::move(parser), root);
  } catch (...) {
    return std::nullopt;
  }
}

bool known_members(simdjson::dom::object object, std::span<const std::string_view> keys,
                   std::span<std::optional<element>> found) {
  for (simdjson::dom::key_value_pair member : object) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (member.key != keys[i]) continue;
      if (found[i]) return false;
      found[i] = member.value;
      break;
    }
  }
  return true;
}

std::optional<std::uint64_t> whole_number(element value) {
  switch (value.type()) {
    case element_type::INT64: {
      const std::int64_t n = value.get_int64().value_unsafe();
      if (n < 0) return std::nullopt;
      return static_cast<std::uint64_t>(n);
    }
    case element_type::UINT64:
      return value.get_uint64().value_unsafe();
    default:
      return std::nullopt;
  }
}

nlohmann::json to_json(element value) {
  using nlohmann::json;
  switch (value.type()) {
    case element_type::ARRAY: {
      const simdjson::dom::array items = items_of(value);
      json out = json::array();
      auto& elements = out.get_ref<json::array_t&>();
      elements.reserve(items.size());
      for (element item : items)
        elements.push_back(to_json(item));
      return out;
    }
    case element_type::OBJECT: {
      json out = json::object();
      auto& members = out.get_ref<json::object_t&>();
      // Members come in name order when this program wrote them, so the end is the right place
      // to insert at; assigning lets a repeated name's later member win.
      for (simdjson::dom::key_value_pair member : members_of(value))
        members.insert_or_assign(members.end(), std::string(member.key), to_json(member.value));
      return out;
    }
    case element_type::INT64: {
      const std::int64_t n = value.get_int64().value_unsafe();
      return n < 0 ? json(n) : json(static_cast<std::uint64_t>(n));
    }
    case element_type::UINT64:
      return json(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return json(value.get_double().value_unsafe());
    case element_type::STRING:
      return json(std::string(value.get_string().value_unsafe()));
    case element_type::BOOL:
      return json(value.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      break;
  }
  return json(nullptr);
}

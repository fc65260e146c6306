#include "config/strict_json.h"

#include <algorithm>

namespace {

using json = nlohmann::json;

class Builder final : public nlohmann::json_sax<json> {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  json root;
  std::vector<std::vector<std::string>> repeated;

  bool null() override { return put(json(nullptr)) != nullptr; }
  bool boolean(bool v) override { return put(json(v)) != nullptr; }
  bool number_integer(number_integer_t v) override { return put(json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)) != nullptr; }
  bool string(string_t& v) override { return put(json(std::move(v))) != nullptr; }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    // One map lookup places the member and tells whether its name came before.
    auto& members = stack_.back().container->get_ref<json::object_t&>();
    auto [it, added] = members.try_emplace(std::move(k));
    if (!added) repeated.push_back(where(it->first));
    slot_ = &it->second;
    slot_name_ = &it->first;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // An open container, and how its parent names it (a member name, or an element index when
  // `name` is null). Names point at the keys inside the parent, which never move.
  struct Frame {
    json* container;
    const std::string* name;
    std::size_t index;
  };
  std::size_t max_depth_;
  std::vector<Frame> stack_;
  json* slot_ = nullptr;                    // the member the next value of an object lands in
  const std::string* slot_name_ = nullptr;  // its name

  // The names from the top down to the open object, followed by `key`; made only for the rare
  // repeated key.
  std::vector<std::string> where(const std::string& key) const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      names.push_back(f.name != nullptr ? *f.name : std::to_string(f.index));
    }
    names.push_back(key);
    return names;
  }

  json* put(json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& parent = *stack_.back().container;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool open(json&& container) {
    if (stack_.size() >= max_depth_) return false;
    Frame frame{nullptr, nullptr, 0};
    if (!stack_.empty()) {
      const json& parent = *stack_.back().container;
      if (parent.is_array()) {
        frame.index = parent.size();
      } else {
        frame.name = slot_name_;
      }
    }
    frame.container = put(std::move(container));
    stack_.push_back(frame);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }
};

}  // namespace

std::optional<StrictJson> parse_strict_json(std::string_view bytes, std::size_t max_depth) {
  // The JSON library stops at a NUL byte as if the input ended there and skips a leading
  // byte-order mark; neither is whitespace, so either makes the file damaged.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  try {
    Builder builder(max_depth);
    if (!json::sax_parse(bytes.begin(), bytes.end(), &builder)) return std::nullopt;
    return StrictJson{std::move(builder.root), std::move(builder.repeated)};
  } catch (...) {
    return std::nullopt;
  }
}

bool has_repeated_key(const StrictJson& parsed, const std::vector<std::string>& parents,
                      const std::vector<std::string_view>& keys) {
  return std::any_of(parsed.repeated_keys.begin(), parsed.repeated_keys.end(), [&](const auto& r) {
    if (r.size() != parents.size() + 1) return false;
    if (!std::equal(parents.begin(), parents.end(), r.begin())) return false;
    return std::find(keys.begin(), keys.end(), r.back()) != keys.end();
  });
}

#include "config/strict_json.h"

#include <algorithm>

namespace {

using json = nlohmann::json;

// Nesting deeper than this is refused: nothing the program writes comes close, and values that
// deep could exhaust the stack when copied or written back.
constexpr std::size_t kMaxDepth = 320;

class Builder final : public nlohmann::json_sax<json> {
 public:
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
    if (stack_.back()->contains(k)) {
      auto where = path_;
      where.push_back(k);
      repeated.push_back(std::move(where));
    }
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  std::vector<json*> stack_;
  std::vector<std::string> path_;
  std::string key_;

  // The name under which the next value lands in the open container.
  std::string slot_name() const {
    if (stack_.back()->is_array()) return std::to_string(stack_.back()->size());
    return key_;
  }

  json* put(json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }

  bool open(json&& container) {
    if (stack_.size() >= kMaxDepth) return false;
    if (!stack_.empty()) path_.push_back(slot_name());
    json* placed = put(std::move(container));
    stack_.push_back(placed);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (!path_.empty() && !stack_.empty()) path_.pop_back();
    return true;
  }
};

}  // namespace

std::optional<StrictJson> parse_strict_json(std::string_view bytes) {
  try {
    Builder builder;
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

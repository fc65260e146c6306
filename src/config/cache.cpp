#include "config/cache.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "api/api_error.h"
#include "api/json_depth.h"
#include "config/data_dir.h"
#include "config/strict_json.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 7> kEntryKeys = {
    "size", "mtime", "summary", "synced_mtime", "error", "error_since", "error_kind"};
// Files written before the failure's moment and kind were kept have five values an entry.
constexpr std::size_t kOlderEntryValues = 5;
constexpr std::uint64_t kMaxFileBytes = 512u << 20;
// The file's own levels around each summary: the top object, `files` and the entry.
constexpr std::size_t kLevelsAroundSummary = 3;

using simdjson::dom::element;

// True for a member that is present and not null: null stands for absent.
bool given(const std::optional<element>& value) {
  return value && !value->is_null();
}

// One entry from its values in file order; false on a missing or wrong value.
bool read_entry(const std::array<std::optional<element>, kEntryKeys.size()>& values,
                FileEntry& entry) {
  if (!values[0] || !values[1]) return false;
  const auto size = whole_number(*values[0]);
  const auto mtime = whole_number(*values[1]);
  if (!size || !mtime) return false;
  entry.size = *size;
  entry.mtime = *mtime;
  if (given(values[2])) entry.summary = to_json(*values[2]);
  if (given(values[3])) {
    entry.synced_mtime = whole_number(*values[3]);
    if (!entry.synced_mtime) return false;
  }
  if (given(values[4])) {
    std::string_view error;
    if (values[4]->get_string().get(error) != simdjson::SUCCESS) return false;
    // A file written before texts were bounded may hold a long one.
    entry.error = kept_error_text(error);
  }
  if (given(values[5])) {
    entry.error_since = whole_number(*values[5]);
    if (!entry.error_since) return false;
  }
  if (given(values[6])) {
    std::string_view kind;
    if (values[6]->get_string().get(kind) != simdjson::SUCCESS) return false;
    // A kind this program does not know (a later one's) reads as unknown, not as damage.
    entry.error_kind = api_error_kind_from_name(kind);
  }
  return true;
}

// An entry written as an object of named members or as an array of its values in order (the five
// of older files, or all seven).
bool decode_entry(element value, FileEntry& entry) {
  std::array<std::optional<element>, kEntryKeys.size()> values;
  if (value.is_object()) {
    if (!known_members(members_of(value), kEntryKeys, values)) return false;
  } else if (value.is_array()) {
    std::size_t i = 0;
    for (element item : items_of(value)) {
      if (i == values.size()) return false;
      values[i++] = item;
    }
    if (i != values.size() && i != kOlderEntryValues) return false;
  } else {
    return false;
  }
  return read_entry(values, entry);
}

// The `files` value: the one member of that name in the top object, or the only element of a
// top array.
std::optional<element> files_of(element top) {
  if (top.is_object()) {
    static constexpr std::array<std::string_view, 1> kTopKeys = {"files"};
    std::array<std::optional<element>, 1> found;
    if (!known_members(members_of(top), kTopKeys, found)) return std::nullopt;
    return found[0];
  }
  if (top.is_array()) {
    std::optional<element> only;
    for (element item : items_of(top)) {
      if (only) return std::nullopt;
      only = item;
    }
    return only;
  }
  return std::nullopt;
}

}  // namespace

bool error_is_about_the_file(const FileEntry& entry) {
  if (!entry.error) return false;
  if (entry.error_kind) return is_about_the_file(*entry.error_kind);
  return is_about_the_file(*entry.error);
}

void record_failure(FileEntry& entry, std::string text, std::optional<ApiErrorKind> kind,
                    std::uint64_t wall_now, bool same_version) {
  if (!same_version || !entry.error || !entry.error_since) entry.error_since = wall_now;
  entry.error = std::move(text);
  entry.error_kind = kind;
}

void clear_failure(FileEntry& entry) {
  entry.error.reset();
  entry.error_since.reset();
  entry.error_kind.reset();
}

const FileEntry* Cache::find(std::string_view path_text) const {
  auto it = files.find(path_text);
  return it == files.end() ? nullptr : &it->second;
}

const FileEntry* Cache::find(const PathKey& key) const {
  auto it = files.find(key);
  return it == files.end() ? nullptr : &it->second;
}

FileEntry& Cache::entry(const std::string& path_text) {
  return files[path_text];
}

std::string cache_key(const std::filesystem::path& save_path) {
  return platform::path_to_text(save_path);
}

std::optional<Cache> decode_cache(std::string_view bytes) {
  const auto parsed = StrictJson::parse(bytes, kLevelsAroundSummary + max_json_depth);
  if (!parsed) return std::nullopt;
  const auto files = files_of(parsed->root());
  if (!files || !files->is_object()) return std::nullopt;
  const simdjson::dom::object members = members_of(*files);
  Cache cache;
  try {
    cache.files.reserve(members.size());
    for (simdjson::dom::key_value_pair member : members) {
      FileEntry entry;
      if (!decode_entry(member.value, entry)) return std::nullopt;
      // A path written twice: the later member wins.
      cache.files.insert_or_assign(std::string(member.key), std::move(entry));
    }
  } catch (...) {
    return std::nullopt;
  }
  return cache;
}

namespace {

// The file's text as it grows. Appending to a std::string costs a call into the library for
// every piece, and a file is made of hundreds of thousands of small pieces; this keeps the
// appends inline.
class TextOut {
 public:
  explicit TextOut(std::size_t expected) { text_.resize(expected); }

  void put(char c) { *room(1) = c; }
  void put(std::string_view piece) { std::memcpy(room(piece.size()), piece.data(), piece.size()); }
  void spaces(std::size_t n) { std::memset(room(n), ' ', n); }
  // A new line indented for `level`: two spaces a level.
  void line(int level) {
    put('\n');
    spaces(static_cast<std::size_t>(level) * 2);
  }
  template <typename Number>
  void number(Number n) {
    char* at = room(20);  // the longest 64-bit number
    used_ -= 20 - static_cast<std::size_t>(std::to_chars(at, at + 20, n).ptr - at);
  }

  std::size_t size() const { return used_; }
  void cut_to(std::size_t size) { used_ = size; }
  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  char* room(std::size_t n) {
    if (text_.size() - used_ < n) text_.resize(std::max(text_.size() * 2, used_ + n));
    char* at = text_.data() + used_;
    used_ += n;
    return at;
  }

  std::string text_;
  std::size_t used_ = 0;
};

// True when the text is plain ASCII with nothing to escape: no control character, quote,
// backslash or byte above 0x7F. Most texts are; eight bytes are looked at a time.
bool is_plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    // Bytes below 0x20 or above 0x7F, then quotes and backslashes.
    const std::uint64_t special = ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh) |
                                  has_zero_byte(v ^ (kOnes * '"')) |
                                  has_zero_byte(v ^ (kOnes * '\\'));
    if (special != 0) return false;
  }
  for (; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch < 0x20 || ch >= 0x80 || ch == '"' || ch == '\\') return false;
  }
  return true;
}

void write_string(TextOut& out, std::string_view text) {
  if (is_plain_ascii(text)) {
    out.put('"');
    out.put(text);
    out.put('"');
    return;
  }
  // Texts that are not valid UTF-8 cannot come from a parsed file or a path text, but a summary
  // is outside input: repair rather than fail the whole save.
  if (!platform::is_valid_utf8(text)) return write_string(out, platform::to_valid_utf8(text));
  out.put('"');
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.put(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (ch) {
      case '"':
        out.put("\\\"");
        break;
      case '\\':
        out.put("\\\\");
        break;
      case '\b':
        out.put("\\b");
        break;
      case '\f':
        out.put("\\f");
        break;
      case '\n':
        out.put("\\n");
        break;
      case '\r':
        out.put("\\r");
        break;
      case '\t':
        out.put("\\t");
        break;
      default:
        out.put("\\u00");
        out.put(kHex[ch >> 4]);
        out.put(kHex[ch & 0xF]);
    }
  }
  out.put(text.substr(plain_from));
  out.put('"');
}

// Writes a value in the file's layout: two spaces a level, one member or element a line, empty
// containers as "{}" and "[]", object members in name order (the JSON model keeps them sorted).
// False, with part of the value written, when its arrays and objects nest deeper than `room`.
bool write_value(TextOut& out, const json& value, int level, std::size_t room) {
  if (value.is_structured() && room == 0) return false;
  if (value.is_object() && !value.empty()) {
    out.put('{');
    bool first = true;
    for (const auto& [name, member] : value.get_ref<const json::object_t&>()) {
      if (!first) out.put(',');
      first = false;
      out.line(level + 1);
      write_string(out, name);
      out.put(": ");
      if (!write_value(out, member, level + 1, room - 1)) return false;
    }
    out.line(level);
    out.put('}');
  } else if (value.is_array() && !value.empty()) {
    out.put('[');
    bool first = true;
    for (const auto& element : value.get_ref<const json::array_t&>()) {
      if (!first) out.put(',');
      first = false;
      out.line(level + 1);
      if (!write_value(out, element, level + 1, room - 1)) return false;
    }
    out.line(level);
    out.put(']');
  } else if (value.is_string()) {
    write_string(out, value.get_ref<const std::string&>());
  } else if (value.is_number_unsigned()) {
    out.number(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    out.number(value.get<std::int64_t>());
  } else if (value.is_boolean()) {
    out.put(value.get<bool>() ? "true" : "false");
  } else {
    out.put(value.dump());  // null, floating-point numbers, empty containers
  }
  return true;
}

}  // namespace

// Written by hand rather than by the JSON library's writer: the library gives the same bytes,
// but needs its internal serializer to indent a summary inside the entry (or a second pass over
// its text to indent it afterwards), and either way takes 1.4 to 1.9 times as long for a large
// cache, which is written after every summary and every sync.
std::string encode_cache(const Cache& cache) {
  // Room for typical entries up front; the text grows if they are bigger.
  TextOut out(64 + cache.files.size() * 512);
  out.put("{\n  \"files\": {");
  bool first = true;
  for (const auto& [path_text, entry] : cache.files) {
    out.put(first ? "\n    " : ",\n    ");
    first = false;
    write_string(out, path_text);
    out.put(": {\n      \"size\": ");
    out.number(entry.size);
    out.put(",\n      \"mtime\": ");
    out.number(entry.mtime);
    out.put(",\n      \"summary\": ");
    // A summary deeper than any reader takes in came from neither the service nor the file; it
    // is written as absent, so the save is summarized again and the rest of the file loads.
    const std::size_t summary_from = out.size();
    if (!entry.summary || !write_value(out, entry.summary->value(),
                                       static_cast<int>(kLevelsAroundSummary), max_json_depth)) {
      out.cut_to(summary_from);
      out.put("null");
    }
    out.put(",\n      \"synced_mtime\": ");
    if (entry.synced_mtime) {
      out.number(*entry.synced_mtime);
    } else {
      out.put("null");
    }
    out.put(",\n      \"error\": ");
    if (entry.error) {
      write_string(out, *entry.error);
    } else {
      out.put("null");
    }
    out.put(",\n      \"error_since\": ");
    if (entry.error_since) {
      out.number(*entry.error_since);
    } else {
      out.put("null");
    }
    out.put(",\n      \"error_kind\": ");
    if (entry.error_kind) {
      write_string(out, api_error_kind_name(*entry.error_kind));
    } else {
      out.put("null");
    }
    out.put("\n    }");
  }
  out.put(first ? "}\n}" : "\n  }\n}");
  return std::move(out).take();
}

Cache Cache::load() {
  auto bytes = platform::read_whole_file(data_dir() / "cache.json", kMaxFileBytes);
  if (!bytes) return {};
  auto decoded = decode_cache(*bytes);
  return decoded ? std::move(*decoded) : Cache{};
}

void write_cache_file(std::string_view bytes) {
  const auto folder = data_dir();
  platform::create_private_folders(folder);
  platform::replace_file(folder, "cache.json", bytes);
}

void Cache::save(const Cache& cache) {
  std::string bytes;
  try {
    bytes = encode_cache(cache);
  } catch (...) {
    return;
  }
  write_cache_file(bytes);
}

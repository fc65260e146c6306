#include "config/cache.h"

#include <array>

#include "config/data_dir.h"
#include "config/strict_json.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "state/json_depth.h"

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 5> kEntryKeys = {"size", "mtime", "summary", "synced_mtime",
                                                        "error"};
constexpr std::uint64_t kMaxFileBytes = 512u << 20;
// The file's own levels around each summary: the top object, `files` and the entry.
constexpr std::size_t kLevelsAroundSummary = 3;

std::optional<std::uint64_t> whole_number(const json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

// One entry from its five values in file order (absent ones as null); false on a wrong type.
bool read_entry(json* values[5], FileEntry& entry) {
  if (values[0] == nullptr || values[1] == nullptr) return false;
  auto size = whole_number(*values[0]);
  auto mtime = whole_number(*values[1]);
  if (!size || !mtime) return false;
  entry.size = *size;
  entry.mtime = *mtime;
  if (values[2] != nullptr && !values[2]->is_null()) entry.summary = std::move(*values[2]);
  if (values[3] != nullptr && !values[3]->is_null()) {
    entry.synced_mtime = whole_number(*values[3]);
    if (!entry.synced_mtime) return false;
  }
  if (values[4] != nullptr && !values[4]->is_null()) {
    if (!values[4]->is_string()) return false;
    entry.error = values[4]->get<std::string>();
  }
  return true;
}

bool decode_entry(const StrictJson& parsed, const std::vector<std::string>& where, json& v,
                  FileEntry& entry) {
  json* values[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  if (v.is_object()) {
    if (has_repeated_key(parsed, where, {kEntryKeys.begin(), kEntryKeys.end()})) return false;
    for (std::size_t i = 0; i < kEntryKeys.size(); ++i) {
      auto it = v.find(std::string(kEntryKeys[i]));
      if (it != v.end()) values[i] = &*it;
    }
  } else if (v.is_array() && v.size() == kEntryKeys.size()) {
    for (std::size_t i = 0; i < kEntryKeys.size(); ++i)
      values[i] = &v[i];
  } else {
    return false;
  }
  return read_entry(values, entry);
}

}  // namespace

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
  auto parsed = parse_strict_json(bytes, kLevelsAroundSummary + max_json_depth);
  if (!parsed) return std::nullopt;
  json& top = parsed->value;
  json* files = nullptr;
  std::vector<std::string> where;
  if (top.is_object()) {
    if (has_repeated_key(*parsed, {}, {"files"})) return std::nullopt;
    auto it = top.find("files");
    if (it == top.end()) return std::nullopt;
    files = &*it;
    where = {"files"};
  } else if (top.is_array() && top.size() == 1) {
    files = &top[0];
    where = {"0"};
  } else {
    return std::nullopt;
  }
  if (!files->is_object()) return std::nullopt;
  Cache cache;
  try {
    cache.files.reserve(files->size());
    for (auto& [path_text, value] : files->get_ref<json::object_t&>()) {
      where.push_back(path_text);
      FileEntry entry;
      if (!decode_entry(*parsed, where, value, entry)) return std::nullopt;
      where.pop_back();
      cache.files.insert_or_assign(path_text, std::move(entry));
    }
  } catch (...) {
    return std::nullopt;
  }
  return cache;
}

namespace {

void indent(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void write_string(std::string& out, const std::string& text) {
  // Texts that are not valid UTF-8 cannot come from a parsed file or a path text, but a summary
  // is outside input: repair rather than fail the whole save.
  if (!platform::is_valid_utf8(text)) return write_string(out, platform::to_valid_utf8(text));
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 0xF];
    }
  }
  out.append(text, plain_from, std::string::npos);
  out += '"';
}

// Writes a value in the file's layout: two spaces a level, one member or element a line, empty
// containers as "{}" and "[]", object members in name order (the JSON model keeps them sorted).
// False, with part of the value written, when its arrays and objects nest deeper than `room`.
bool write_value(std::string& out, const json& value, int level, std::size_t room) {
  if (value.is_structured() && room == 0) return false;
  if (value.is_object() && !value.empty()) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.get_ref<const json::object_t&>()) {
      if (!first) out += ',';
      first = false;
      indent(out, level + 1);
      write_string(out, name);
      out += ": ";
      if (!write_value(out, member, level + 1, room - 1)) return false;
    }
    indent(out, level);
    out += '}';
  } else if (value.is_array() && !value.empty()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      indent(out, level + 1);
      if (!write_value(out, element, level + 1, room - 1)) return false;
    }
    indent(out, level);
    out += ']';
  } else if (value.is_string()) {
    write_string(out, value.get_ref<const std::string&>());
  } else if (value.is_number_unsigned()) {
    out += std::to_string(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    out += std::to_string(value.get<std::int64_t>());
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "true" : "false";
  } else {
    out += value.dump();  // null, floating-point numbers, empty containers
  }
  return true;
}

void write_optional_number(std::string& out, const std::optional<std::uint64_t>& n) {
  out += n ? std::to_string(*n) : "null";
}

}  // namespace

std::string encode_cache(const Cache& cache) {
  std::string out = "{\n  \"files\": {";
  bool first = true;
  for (const auto& [path_text, entry] : cache.files) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    write_string(out, path_text);
    out += ": {\n      \"size\": ";
    out += std::to_string(entry.size);
    out += ",\n      \"mtime\": ";
    out += std::to_string(entry.mtime);
    out += ",\n      \"summary\": ";
    // A summary deeper than any reader takes in came from neither the service nor the file; it
    // is written as absent, so the save is summarized again and the rest of the file loads.
    const std::size_t summary_from = out.size();
    if (!entry.summary || !write_value(out, entry.summary->value(),
                                       static_cast<int>(kLevelsAroundSummary), max_json_depth)) {
      out.resize(summary_from);
      out += "null";
    }
    out += ",\n      \"synced_mtime\": ";
    write_optional_number(out, entry.synced_mtime);
    out += ",\n      \"error\": ";
    if (entry.error) {
      write_string(out, *entry.error);
    } else {
      out += "null";
    }
    out += "\n    }";
  }
  out += first ? "}\n}" : "\n  }\n}";
  return out;
}

Cache Cache::load() {
  auto bytes = platform::read_whole_file(data_dir() / "cache.json", kMaxFileBytes);
  if (!bytes) return {};
  auto decoded = decode_cache(*bytes);
  return decoded ? std::move(*decoded) : Cache{};
}

void write_cache_file(std::string_view bytes) {
  const auto folder = data_dir();
  platform::create_folders(folder);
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

#include "config/cache.h"

#include <array>

#include "config/data_dir.h"
#include "config/strict_json.h"
#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> kEntryKeys = {"size", "mtime", "summary", "synced_mtime",
                                                        "error"};
constexpr std::uint64_t kMaxFileBytes = 512u << 20;

std::optional<std::uint64_t> whole_number(const json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

// One entry from its five values in file order (absent ones as null); false on a wrong type.
bool read_entry(const json* values[5], FileEntry& entry) {
  if (values[0] == nullptr || values[1] == nullptr) return false;
  auto size = whole_number(*values[0]);
  auto mtime = whole_number(*values[1]);
  if (!size || !mtime) return false;
  entry.size = *size;
  entry.mtime = *mtime;
  if (values[2] != nullptr && !values[2]->is_null()) entry.summary = *values[2];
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

bool decode_entry(const StrictJson& parsed, const std::vector<std::string>& where, const json& v,
                  FileEntry& entry) {
  const json* values[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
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

const FileEntry* Cache::find_save(const std::filesystem::path& save_path) const {
  std::string converted;
  return find(platform::path_text_view(save_path, converted));
}

FileEntry& Cache::entry(const std::string& path_text) {
  return files[path_text];
}

std::string cache_key(const std::filesystem::path& save_path) {
  return platform::path_to_text(save_path);
}

std::optional<Cache> decode_cache(std::string_view bytes) {
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return std::nullopt;
  const json& top = parsed->value;
  const json* files = nullptr;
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
    for (const auto& [path_text, value] : files->items()) {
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

std::string encode_cache(const Cache& cache) {
  ordered_json files = ordered_json::object();
  for (const auto& [path_text, entry] : cache.files) {
    ordered_json e = ordered_json::object();
    e["size"] = entry.size;
    e["mtime"] = entry.mtime;
    // Converting keeps the summary's members in name order, as the JSON model holds them.
    e["summary"] = entry.summary ? ordered_json(*entry.summary) : ordered_json(nullptr);
    e["synced_mtime"] = entry.synced_mtime ? ordered_json(*entry.synced_mtime) : nullptr;
    e["error"] = entry.error ? ordered_json(*entry.error) : nullptr;
    files[path_text] = std::move(e);
  }
  ordered_json top = ordered_json::object();
  top["files"] = std::move(files);
  // Texts that are not valid UTF-8 cannot come from a parsed file or a path text, but a summary
  // is outside input: repair rather than fail the whole save.
  return top.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Cache Cache::load() {
  auto bytes = platform::read_whole_file(data_dir() / "cache.json", kMaxFileBytes);
  if (!bytes) return {};
  auto decoded = decode_cache(*bytes);
  return decoded ? std::move(*decoded) : Cache{};
}

void Cache::save(const Cache& cache) {
  std::string bytes;
  try {
    bytes = encode_cache(cache);
  } catch (...) {
    return;
  }
  const auto folder = data_dir();
  platform::create_folders(folder);
  platform::replace_file(folder, "cache.json", bytes);
}

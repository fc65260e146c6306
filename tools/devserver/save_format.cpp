/*
 * Writes and reads a synthetic save format: a 64-byte header, a "KSUM" summary block somewhere
 * inside, filler, then a "KDIR" directory block, a trailer of event text and a footer pointing
 * back at the directory. make_sample_saves chooses names, summaries, sizes and dates for several
 * careers and their older copies, and calls write_save for each file. read_save works on Pieces
 * (the file's size, a tail and chunks at offsets) and either returns the summary or says which
 * bytes it needs next, so a caller can fetch a large save in parts and call again with what it
 * got. All integers are little-endian.
 */
#include "devserver/save_format.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

namespace devserver {
namespace {

// Exactly eight bytes, matching the eight-byte comparison read_save makes on the footer.
constexpr std::string_view footer_magic = "KSTRWEND";
// When the directory starts within this many bytes of the end, read_save asks for the whole tail
// from it instead of a range.
constexpr std::uint64_t longest_tail_asked = 8 * 1024 * 1024;

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Reads the first eight bytes of in, low byte first; the caller must pass at least eight.
std::uint64_t get_u64(std::string_view in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(in[i]);
  return v;
}
std::uint32_t get_u32(std::string_view in) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(in[i]);
  return v;
}

// Four magic bytes, a 32-bit length, then the text.
std::string block(std::string_view magic, const std::string& text) {
  std::string out(magic);
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  return out + text;
}

// A block "MAGC" + length + JSON from the bytes; null when it is not one.
nlohmann::json parse_block(std::string_view bytes, std::string_view magic) {
  if (bytes.size() < 8 || bytes.substr(0, 4) != magic) return nlohmann::json();
  // The stored length must equal exactly the bytes after the eight-byte head, so the view has to
  // cover the block precisely, no more and no less.
  if (get_u32(bytes.substr(4, 4)) != bytes.size() - 8) return nlohmann::json();
  auto value = nlohmann::json::parse(bytes.substr(8), nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

// Deterministic for a given seed; returns exactly bytes bytes, and an empty string for zero.
std::string event_log(std::uint64_t bytes, std::uint64_t seed) {
  static const char* const events[] = {"won", "drew", "lost", "signed", "sold", "renewed"};
  std::mt19937_64 rng(seed);
  std::string lines;  // 64 KiB of events, repeated as far as needed
  // Stops once the lines reach the smaller of bytes and 64 KiB; the last line added may run past
  // that.
  while (lines.size() < std::min<std::uint64_t>(bytes, 65'536)) {
    lines += "day " + std::to_string(rng() % 400) + ": " + events[rng() % 6] + " " +
             std::to_string(rng() % 5) + "-" + std::to_string(rng() % 5) + "\n";
  }
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes)
    out.append(lines, 0, std::min(lines.size(), bytes - out.size()));
  return out;
}

}  // namespace

bool write_save(const std::filesystem::path& path, const SaveLayout& layout,
                const nlohmann::json& summary, std::uint64_t mtime) {
  const std::string summary_block = block("KSUM", summary.dump());
  const std::uint64_t summary_end = layout.summary_at + summary_block.size();
  nlohmann::json directory = {{"summary", {layout.summary_at, summary_end}}};
  const std::string dir_block = block("KDIR", directory.dump());
  // Everything after the gap: directory block, trailer and footer, which end at layout.size.
  const std::uint64_t tail_part = dir_block.size() + layout.trailer_bytes + footer_bytes;
  // The summary must lie after the header and end before the directory; comparing size with
  // tail_part before subtracting keeps the unsigned arithmetic from wrapping.
  if (layout.summary_at < 64 || layout.size < tail_part || layout.size - tail_part < summary_end) {
    return false;
  }
  const std::uint64_t dir_at = layout.size - tail_part;

  std::string header = "KSTRW-SAVE 1\n";
  header.resize(64, '\0');
  // The trailer is seeded with the file size, so saves of equal size get the same trailer.
  std::string end = dir_block + event_log(layout.trailer_bytes, layout.size);
  end += footer_magic;
  // Footer fields in order: directory offset, directory length and file size, which read_save
  // checks against the real size.
  put_u64(end, dir_at);
  put_u64(end, dir_block.size());
  put_u64(end, layout.size);

  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const auto fill = [&](std::uint64_t from, std::uint64_t to) {
      if (!layout.dense) {
        // Seeking past the end and writing later leaves the gap unwritten, so a large save takes
        // little disk space and reads as zero bytes there.
        out.seekp(static_cast<std::streamoff>(to));  // the gap stays a hole in the file
        return;
      }
      // Dense filler repeats a 1 MiB event log seeded by the gap's start offset, with the last
      // write clipped at to.
      const std::string filler = event_log(1 << 20, from);
      for (std::uint64_t at = from; at < to; at += filler.size()) {
        out.write(filler.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(filler.size(), to - at)));
      }
    };
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    fill(header.size(), layout.summary_at);
    out.write(summary_block.data(), static_cast<std::streamsize>(summary_block.size()));
    fill(summary_end, dir_at);
    out.write(end.data(), static_cast<std::streamsize>(end.size()));
    // One check after all writes catches a failure in any of them.
    if (!out) return false;
  }
  // The stream is closed by the end of the block above, so setting the time afterwards is not
  // undone by its writes.
  std::error_code ec;
  const auto when = std::chrono::sys_seconds(std::chrono::seconds(mtime));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when), ec);
  return !ec;
}

// Returns a view into the tail when the range starts inside it, else into the first chunk that
// holds the whole range; a range that crosses from a chunk into the tail is not found. Views live
// as long as the Pieces.
std::optional<std::string_view> Pieces::get(std::uint64_t at, std::uint64_t length) const {
  // Written as length > size - at so that at + length cannot overflow.
  if (at > size || length > size - at) return std::nullopt;
  const std::uint64_t tail_start = size - tail.size();
  if (at >= tail_start) return std::string_view(tail).substr(at - tail_start, length);
  for (const auto& [start, bytes] : chunks) {
    if (at >= start && at - start <= bytes.size() && length <= bytes.size() - (at - start)) {
      return std::string_view(bytes).substr(at - start, length);
    }
  }
  return std::nullopt;
}

Reading read_save(const Pieces& pieces) {
  const std::uint64_t size = pieces.size;
  if (pieces.tail.size() > size) return reading::Unreadable{"tail longer than the file"};
  if (size < 64 + footer_bytes) return reading::Unreadable{"too small to be a save"};
  // The footer occupies the last footer_bytes of the file.
  const auto footer = pieces.get(size - footer_bytes, footer_bytes);
  // With neither tail nor chunks, the first call ends here.
  if (!footer) return reading::NeedTail{65'536};
  if (footer->substr(0, 8) != footer_magic) return reading::Unreadable{"no save footer"};
  const std::uint64_t dir_at = get_u64(footer->substr(8));
  const std::uint64_t dir_len = get_u64(footer->substr(16));
  if (get_u64(footer->substr(24)) != size) return reading::Unreadable{"size does not match"};
  // The directory must end at or before the footer; both tests subtract instead of adding to avoid
  // overflow.
  if (dir_at > size - footer_bytes || dir_len > size - footer_bytes - dir_at) {
    return reading::Unreadable{"directory outside the file"};
  }

  const auto dir = pieces.get(dir_at, dir_len);
  if (!dir) {
    // E.g. size 40,000,000 and dir_at 39,800,000: 200,000 bytes is under 8 MiB, so the whole tail
    // from the directory is asked for; farther back only the directory itself, end exclusive.
    if (size - dir_at <= longest_tail_asked) return reading::NeedTail{size - dir_at};
    return reading::NeedRanges{{{dir_at, dir_at + dir_len}}};
  }
  const nlohmann::json directory = parse_block(*dir, "KDIR");
  const auto* where = directory.is_object() ? &directory["summary"] : nullptr;
  // The directory must be an object whose "summary" holds two unsigned numbers, start and end.
  if (where == nullptr || !where->is_array() || where->size() != 2 ||
      !(*where)[0].is_number_unsigned() || !(*where)[1].is_number_unsigned()) {
    return reading::Unreadable{"damaged directory"};
  }
  const auto sum_at = (*where)[0].get<std::uint64_t>();
  const auto sum_end = (*where)[1].get<std::uint64_t>();
  // End exclusive, so an empty summary or one running past the file is refused.
  if (sum_end <= sum_at || sum_end > size) return reading::Unreadable{"damaged directory"};

  const auto summary = pieces.get(sum_at, sum_end - sum_at);
  if (!summary) {
    reading::NeedRanges need;
    // A new range request replaces the chunks, so the directory is asked for again unless the
    // tail holds it.
    if (dir_at < size - pieces.tail.size()) need.ranges.emplace_back(dir_at, dir_at + dir_len);
    need.ranges.emplace_back(sum_at, sum_end);
    return need;
  }
  nlohmann::json value = parse_block(*summary, "KSUM");
  if (!value.is_object()) return reading::Unreadable{"damaged summary"};
  return reading::Summary{std::move(value)};
}

// The generator is seeded from options.seed, so the same options give the same ids, layouts and
// file names; now of 0 means the current time.
std::vector<std::filesystem::path> make_sample_saves(const SampleOptions& options) {
  static const char* const clubs[] = {"Northbridge Rovers", "Atlético Vale", "FC Lindholm",
                                      "Porto Azul",         "Kestrel Town",  "Real Ostia"};
  static const char* const colors[] = {"#1d4ed8", "#b91c1c", "#047857",
                                       "#7c3aed", "#f59e0b", "#0f172a"};
  std::mt19937_64 rng(options.seed);
  const std::uint64_t now =
      options.now != 0
          ? options.now
          : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
  std::vector<std::filesystem::path> written;
  std::filesystem::create_directories(options.folder);
  for (int k = 0; k < options.careers; ++k) {
    // One id per career, shared by all its copies, between 1000 and 9999.
    const std::uint64_t save_id = 1000 + rng() % 9000;
    const std::string created = "2025-0" + std::to_string(1 + k % 9) + "-1" +
                                std::to_string(k % 10) + "T20:1" + std::to_string(k % 10) + ":00Z";
    for (int j = 0; j <= options.copies; ++j) {
      // j 0 is the main file "CareerN.fm" and the furthest along; each later j is "backup j" and
      // less far.
      const int progress = options.copies - j;  // 0 for the oldest copy
      // With copies 2 and k 0, the main file gets months 10 (2025-11), backup 2 gets 6 (2025-07);
      // months past 11 carry into the next year.
      const int months = 6 + progress * 2 + k;
      char date[32];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2025 + months / 12, 1 + months % 12,
                    1 + static_cast<int>(rng() % 28));
      nlohmann::json summary = {
          {"save_id", save_id},
          {"date_created", created},
          {"created_on_build", 2400 + k},
          {"ingame_date", date},
          {"game_time_seconds", 3600 * (20 + 5 * k + 3 * progress)},
          {"humans", {{{"club", clubs[k % 6]}, {"name", "Manager " + std::to_string(k + 1)}}}},
          {"club_colors", {{"primary", colors[k % 6]}}},
          {"version", "24.3.0"},
          {"trophies", nlohmann::json::array()},
      };
      // Between 0.8 and 1.199, so size_mb 40 gives 32 to 47.96 MB.
      const double scale =
          options.exact_size ? 1.0 : 0.8 + static_cast<double>(rng() % 400) / 1000.0;
      SaveLayout layout;
      layout.size = static_cast<std::uint64_t>(static_cast<double>(options.size_mb) * 1e6 * scale);
      layout.size = std::max<std::uint64_t>(layout.size, 1'000'000);
      // A whole tenth of the size from 3 to 6, e.g. a 40,000,000-byte save puts the summary at
      // 12,000,000 up to 24,000,000.
      layout.summary_at = layout.size / 10 * (3 + rng() % 4);
      // From 96 KiB up to 224 KiB less one byte.
      layout.trailer_bytes = 96 * 1024 + rng() % (128 * 1024);
      layout.dense = options.dense;
      const std::string name = "Career" + std::to_string(k + 1) +
                               (j == 0 ? std::string() : " backup " + std::to_string(j)) + ".fm";
      const auto path = options.folder / name;
      // Each career is ten minutes older than the one before it, and each backup one day older
      // than the copy before it.
      const std::uint64_t mtime =
          now - static_cast<std::uint64_t>(k) * 600 - static_cast<std::uint64_t>(j) * 86'400;
      // A file that fails to write is skipped; callers notice by counting the returned paths.
      if (write_save(path, layout, summary, mtime)) written.push_back(path);
    }
  }
  return written;
}

}  // namespace devserver

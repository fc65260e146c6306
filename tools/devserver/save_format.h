#pragma once
// The stand-in service's own save format. A save keeps its summary somewhere in the middle of
// the file; a footer in the last 32 bytes points at a directory block, which lies before a
// trailer of recent events, so that the last 64 KiB of a save rarely hold it. To read a summary
// the service therefore needs a longer tail or byte ranges, as it would with real saves.
//
//   [0, 64)                header "KSTRW-SAVE 1\n" and padding
//   [S, S + 8 + n)         "KSUM", n (u32 little endian), the summary as JSON text
//   ...                    sparse filler
//   [D, D + 8 + m)         "KDIR", m, JSON {"summary": [S, S + 8 + n]}
//   [D + 8 + m, size - 32) trailer: event log text
//   [size - 32, size)      "KSTRWEND", D (u64), 8 + m (u64), size (u64)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

inline constexpr std::size_t footer_bytes = 32;

struct SaveLayout {
  std::uint64_t size = 0;           // the whole file
  std::uint64_t summary_at = 0;     // where the summary block starts
  std::uint64_t trailer_bytes = 0;  // event log between the directory and the footer
  bool dense = false;               // fill the gaps with bytes instead of leaving holes
};

// Writes a save (sparse where nothing is written) and sets its modification time.
bool write_save(const std::filesystem::path& path, const SaveLayout& layout,
                const nlohmann::json& summary, std::uint64_t mtime);

// What the service makes of the pieces it was sent.
namespace reading {
struct Summary {
  nlohmann::json value;
};
struct NeedTail {
  std::uint64_t tail_bytes;
};
struct NeedRanges {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};
struct Unreadable {
  std::string why;
};
}  // namespace reading
using Reading =
    std::variant<reading::Summary, reading::NeedTail, reading::NeedRanges, reading::Unreadable>;

// The bytes the client sent: the tail (the file's last bytes) and chunks at given offsets.
struct Pieces {
  std::uint64_t size = 0;
  std::string tail;
  std::vector<std::pair<std::uint64_t, std::string>> chunks;

  // Bytes [at, at + length) when one piece holds them all.
  std::optional<std::string_view> get(std::uint64_t at, std::uint64_t length) const;
};

Reading read_save(const Pieces& pieces);

// Sample saves: `careers` careers, each a latest save and `copies` older copies, sizes around
// `size_mb` megabytes. Returns the paths written.
struct SampleOptions {
  std::filesystem::path folder;
  int careers = 3;
  int copies = 2;
  std::uint64_t size_mb = 40;
  std::uint64_t seed = 1;
  std::uint64_t now = 0;    // newest modification time; 0 for the current time
  bool exact_size = false;  // every save exactly size_mb megabytes
  bool dense = false;       // no holes: every byte written, as on a real disk
};
std::vector<std::filesystem::path> make_sample_saves(const SampleOptions& options);

}  // namespace devserver

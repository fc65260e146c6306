// cache.json as any bytes: loading never fails, yields exactly what the reader makes of the
// bytes (or an empty cache), and what is loaded is written and read back unchanged.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/cache.h"
#include "config/data_dir.h"
#include "fuzz_input.h"
#include "platform/filesystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory: rewriting a file on disk for every input would wait for the disk each time.
  static char folder[] = "/dev/shm/kestrow-fuzz-cache-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::atexit([] { std::filesystem::remove_all(folder); });
  setenv("XDG_CONFIG_HOME", folder, 1);
  platform::create_folders(data_dir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(data_dir() / "cache.json", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  const Cache loaded = Cache::load();
  const auto decoded = decode_cache(bytes);
  fuzz::require(loaded == decoded.value_or(Cache{}), "load gives what the reader makes of it");

  // What a save writes, read back as a load reads it. (The save itself syncs to disk, which
  // would cost a hundred times this whole check; it is tested on its own.)
  const std::string encoded = encode_cache(loaded);
  fuzz::require(decode_cache(encoded) == loaded, "saved and loaded again, a cache is equal");
  for (const auto& [path, entry] : loaded.files) {
    if (!entry.summary) continue;
    const SaveSummary again(entry.summary->value());
    fuzz::require(
        again.key() == entry.summary->key() && again.checkpoint() == entry.summary->checkpoint(),
        "a summary's facts follow from its value");
  }
  return 0;
}

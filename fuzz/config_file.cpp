// config.json as any bytes: loading never fails, yields exactly what the reader makes of the
// bytes (or the defaults), and what is loaded is written and read back unchanged.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "config/data_dir.h"
#include "fuzz_input.h"
#include "platform/filesystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private data folder: the load below reads a real file in it.
  // In memory: rewriting a file on disk for every input would wait for the disk each time.
  static char folder[] = "/dev/shm/kestrow-fuzz-config-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::atexit([] { std::filesystem::remove_all(folder); });
  setenv("XDG_CONFIG_HOME", folder, 1);
  platform::create_folders(data_dir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(data_dir() / "config.json", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  const Config loaded = Config::load();
  const auto decoded = decode_config(bytes);
  Config expected = decoded ? *decoded : default_config();
  expected.base_url = default_config().base_url;
  fuzz::require(loaded == expected, "load gives what the reader makes of the bytes");

  // What a save writes, read back as a load reads it. (The save itself syncs to disk, which
  // would cost a hundred times this whole check; it is tested on its own.)
  const auto written = encode_config(loaded);
  fuzz::require(written.has_value(), "a loaded config can be written");
  auto again = decode_config(*written);
  fuzz::require(again.has_value(), "a saved config loads");
  again->base_url = loaded.base_url;
  fuzz::require(*again == loaded, "saved and loaded again, a config is equal");
  return 0;
}

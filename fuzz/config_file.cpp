// config.json as any bytes: loading never fails, yields exactly what the reader makes of the
// bytes (or the defaults), and what is loaded is saved and loaded back unchanged.
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config.h"
#include "config/data_dir.h"
#include "fuzz_input.h"
#include "platform/filesystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private data folder: the load and save below go to real files in it.
  char folder[] = "/tmp/kestrow-fuzz-config-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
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

  if (decoded) {
    const auto encoded = encode_config(*decoded);
    fuzz::require(encoded.has_value(), "a loaded config can be written");
    fuzz::require(decode_config(*encoded) == decoded, "written and read back, a config is equal");
  }
  Config::save(loaded);
  fuzz::require(Config::load() == loaded, "saved and loaded again, a config is equal");
  return 0;
}

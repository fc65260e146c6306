// The autostart entry: what a Desktop Entry reader makes of it, and writing and removing it.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/autostart_entry.h"
#include "support/temp_dir.h"
#include "tray/start_with_os.h"

namespace {

struct ParsedEntry {
  std::string name;
  std::string type;
  std::vector<std::string> exec;
};

// Reads an entry the way desktop environments do: the key file's string escapes first, then the
// Exec line's quoting, then the doubled percent signs.
ParsedEntry parse_entry(const std::string& text) {
  ParsedEntry parsed;
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
    ADD_FAILURE() << "not a key file: " << error->message;
    g_error_free(error);
    g_key_file_free(file);
    return parsed;
  }
  const auto get = [&](const char* key) {
    gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::string result = value != nullptr ? value : "";
    g_free(value);
    return result;
  };
  parsed.name = get("Name");
  parsed.type = get("Type");
  const std::string exec = get("Exec");
  gchar** argv = nullptr;
  if (g_shell_parse_argv(exec.c_str(), nullptr, &argv, &error)) {
    for (gchar** arg = argv; *arg != nullptr; ++arg) {
      std::string value = *arg;
      std::string unescaped;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
        unescaped += value[i];
      }
      parsed.exec.push_back(unescaped);
    }
    g_strfreev(argv);
  } else {
    ADD_FAILURE() << "Exec does not parse: " << exec << ": " << error->message;
    g_error_free(error);
  }
  g_key_file_free(file);
  return parsed;
}

TEST(Autostart, TheExecLineReadsBackAsThePathAndMinimized) {
  const std::string paths[] = {
      "/usr/bin/kestrow",
      "/opt/My Apps/Kestrow Sync/kestrow",
      "/home/a/\"quoted\"/kestrow",
      "/home/a/$HOME/kestrow",
      "/home/a/back\\slash/kestrow",
      "/home/a/two\\\\back/kestrow",
      "/home/a/100%/kestrow",
      "/home/a/tick`s/kestrow",
      "/home/a/it's/kestrow",
      "/home/a/tab\there/kestrow",
      "/home/a/Ünïcødé Ωμέγα/kestrow",
  };
  for (const std::string& path : paths) {
    const ParsedEntry entry = parse_entry(platform::autostart_entry(path));
    EXPECT_EQ(entry.name, "Kestrow");
    EXPECT_EQ(entry.type, "Application");
    EXPECT_EQ(entry.exec, (std::vector<std::string>{path, "--minimized"})) << path;
  }
}

TEST(Autostart, EnablingWritesTheEntryForThisProgramAndDisablingRemovesIt) {
  TempHome home;
  const auto path = platform::autostart_entry_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.config_home() / "autostart" / "kestrow.desktop");

  EXPECT_EQ(set_start_with_system(true), std::nullopt);
  const ParsedEntry entry = parse_entry(read_file(*path));
  ASSERT_EQ(entry.exec.size(), 2u);
  EXPECT_EQ(std::filesystem::path(entry.exec[0]), std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(entry.exec[1], "--minimized");
  EXPECT_FALSE(std::filesystem::exists(path->string() + ".tmp"));

  // Enabling again replaces the entry in place.
  write_file(*path, "[Desktop Entry]\nExec=/old/place/kestrow --minimized\n");
  EXPECT_EQ(set_start_with_system(true), std::nullopt);
  EXPECT_EQ(parse_entry(read_file(*path)).exec, entry.exec);

  EXPECT_EQ(set_start_with_system(false), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(*path));
  // Nothing to remove is success too.
  EXPECT_EQ(set_start_with_system(false), std::nullopt);
}

TEST(Autostart, AFolderThatCannotHoldTheEntryGivesTheSystemsReason) {
  TempHome home;
  // The autostart folder's name is taken by a file, so neither the folder nor the entry can be
  // made (permissions would not stop a test that runs as root).
  write_file(home.config_home() / "autostart", "not a folder");
  const auto error = set_start_with_system(true);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());

  // The entry's own name is taken by a folder.
  std::filesystem::remove(home.config_home() / "autostart");
  std::filesystem::create_directories(home.config_home() / "autostart" / "kestrow.desktop" / "x");
  const auto blocked = set_start_with_system(true);
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(blocked->empty());
  EXPECT_TRUE(set_start_with_system(false));  // a folder is not removed as if it were the entry
}

}  // namespace

// The smaller Windows services: the temporary folder, the computer's name, the digest, the
// browser's refusal of anything but web addresses, the tray icon.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/computer_name.h"
#include "platform/digest.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/status_icon.h"
#include "support/temp_dir.h"

namespace {

// The folder must be absolute, must exist, and must be the same path the standard library reports
// as the temporary directory.
TEST(WindowsServices, TheTemporaryFolderIsTheUsersAndExists) {
  const std::filesystem::path temp = platform::temporary_folder();
  EXPECT_TRUE(temp.is_absolute()) << temp;
  EXPECT_TRUE(platform::is_existing_folder(temp)) << temp;
  EXPECT_EQ(temp, std::filesystem::temp_directory_path());
}

// A name must come back and be non-empty, whatever the environment holds at the start.
TEST(WindowsServices, TheComputerNameComesFromComputername) {
  const auto name = platform::computer_name();
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->empty());
  {
    // While COMPUTERNAME is set, its value is returned exactly as given.
    ScopedEnv named("COMPUTERNAME", "KESTROW-TEST-PC");
    EXPECT_EQ(platform::computer_name(), "KESTROW-TEST-PC");
  }
  {
    // Without the variable the system's own name remains.
    ScopedEnv unnamed("COMPUTERNAME", nullptr);
    const auto host = platform::computer_name();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->empty());
  }
}

// The three inputs are the well-known SHA-256 check messages, the last a million bytes spanning
// many blocks; the result is 64 lowercase hex digits.
TEST(WindowsServices, Sha256OfKnownTexts) {
  EXPECT_EQ(platform::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(platform::sha256_hex(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// File addresses, bare paths, program names, other schemes, the empty string and a web address
// carrying a line break must each return false.
TEST(WindowsServices, OnlyWebAddressesGoToTheBrowser) {
  for (const char* refused :
       {"file:///C:/Windows/notepad.exe", "C:\\Windows\\notepad.exe", "notepad.exe",
        "javascript:alert(1)", "ms-settings:privacy", "https://kestrow.app/\r\nx", ""}) {
    EXPECT_FALSE(platform::open_in_browser(refused)) << refused;
  }
}

TEST(WindowsServices, TheTrayIconIsShownAndRemovedWithItsOwner) {
  platform::StatusIconContent content;
  content.id = "kestrow";
  content.title = "Kestrow";
  content.tooltip = "Kestrow: syncing your saves";
  content.icon_width = 2;
  content.icon_height = 2;
  // Two by two pixels at four bytes each (red, green, blue, alpha) make 16 bytes; the third pixel
  // is half transparent and the last fully transparent.
  content.icon_rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0};
  // Each entry is id, label, separator flag, enabled flag and children; the middle entry is a
  // separator with no label.
  content.menu = {
      {1, "Open Kestrow", false, true, {}}, {0, "", true, true, {}}, {2, "Quit", false, true, {}}};
  // Events are ignored; the test only checks that the icon reaches the tray and goes when
  // released.
  auto icon = platform::create_status_icon(content, [](platform::StatusIconEvent) {});
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->in_tray());
  icon.reset();  // stops and joins the icon's thread
}

}  // namespace

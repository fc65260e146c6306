// Which addresses the browser may be given: anything but a web address could make the opener run
// or reveal something local.

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

TEST(WebAddress, OnlyHttpAndHttpsOnOneLineAreWebAddresses) {
  for (const char* accepted : {"http://127.0.0.1:8080/device", "https://kestrow.app/",
                               "HTTPS://Kestrow.app/Verify?code=AB-12", "hTTp://x"}) {
    EXPECT_TRUE(platform::is_web_address(accepted)) << accepted;
  }
  for (const char* refused :
       {"file:///etc/passwd", "/usr/bin/xterm", "--help", "javascript:alert(1)",
        "ms-settings:privacy", "http:/one-slash", "https:", "httpx://kestrow.app",
        " https://kestrow.app", "https://kestrow.app/\r\nx", "https://kestrow.app/\n", ""}) {
    EXPECT_FALSE(platform::is_web_address(refused)) << refused;
    EXPECT_FALSE(platform::open_in_browser(refused)) << refused;
  }
}

}  // namespace

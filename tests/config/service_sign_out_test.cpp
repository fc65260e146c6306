// The service's sign-out kept in the data folder across restarts, and what a missing or damaged
// record means.

#include <gtest/gtest.h>

#include <fstream>

#include "config/data_dir.h"
#include "config/service_sign_out.h"
#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace {

TEST(ServiceSignOut, IsRememberedUntilForgottenAndADamagedRecordMeansNotSignedOut) {
  TempHome home;
  const auto record = data_dir() / "signed_out.json";
  EXPECT_FALSE(load_service_sign_out());

  remember_service_sign_out();
  EXPECT_TRUE(load_service_sign_out());
  EXPECT_EQ(platform::read_whole_file(record), "{\n  \"signed_out_by_service\": true\n}");

  forget_service_sign_out();
  EXPECT_FALSE(load_service_sign_out());
  EXPECT_FALSE(std::filesystem::exists(record));
  forget_service_sign_out();  // nothing to forget: nothing happens

  for (const char* damaged :
       {"{\n  \"signed_out_by_service\": tr", "[true]", "true", "",
        "{\"signed_out_by_service\": \"yes\"}", "{\"signed_out_by_service\": false}", "{}"}) {
    std::ofstream(record, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_FALSE(load_service_sign_out()) << damaged;
  }
}

}  // namespace

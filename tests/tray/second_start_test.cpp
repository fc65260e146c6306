// A second start asks the first instance to reveal its window; the first serves such requests
// from a listener that stops with its lock.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace {

TEST(SecondStart, TheFirstInstanceServesRevealRequestsUntilItsLockGoes) {
  TempDir dir;
  const auto runtime = dir / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.c_str());

  std::atomic<int> reveals{0};
  platform::InstanceClaim first = platform::claim_single_instance([&] { ++reveals; });
  ASSERT_EQ(first.role, platform::InstanceRole::First);
  EXPECT_EQ(platform::claim_single_instance([] {}).role, platform::InstanceRole::AlreadyRuns);
  // The answer comes once the request has been passed on.
  EXPECT_TRUE(platform::ask_running_instance_to_reveal());
  EXPECT_EQ(reveals, 1);

  first.lock.reset();  // stops and joins the listener
  EXPECT_FALSE(platform::ask_running_instance_to_reveal());
  EXPECT_EQ(reveals, 1);
  platform::InstanceClaim next = platform::claim_single_instance([] {});
  EXPECT_EQ(next.role, platform::InstanceRole::First);
}

}  // namespace

// A second start finds the first instance through the session's mutex and brings its window,
// titled "Kestrow", to the front: shown when hidden in the tray, restored when minimized.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <future>

#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/windows/child_process.h"

namespace {

using platform::windows::ChildOutcome;

// Runs the second start. Meanwhile this thread keeps handling its window's messages, as the
// program's GUI loop does: showing another process's window waits for that window's thread.
int second_start() {
  // The helper program lies beside this test program.
  const auto tests = platform::executable_path();
  if (!std::holds_alternative<std::filesystem::path>(tests)) return -1;
  const std::filesystem::path helper =
      std::get<std::filesystem::path>(tests).parent_path() / L"kestrow_second_start.exe";
  auto ended = std::async(std::launch::async, [helper] {
    const auto outcome = platform::windows::run_hidden(helper, {});
    return std::holds_alternative<ChildOutcome>(outcome)
               ? static_cast<int>(std::get<ChildOutcome>(outcome).exit_code)
               : -1;
  });
  while (ended.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    glfwWaitEventsTimeout(0.05);
  glfwPollEvents();
  return ended.get();
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  }
  void TearDown() override {
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
  }
  GLFWwindow* open_window(const char* title) {
    window_ = glfwCreateWindow(320, 200, title, nullptr, nullptr);
    return window_;
  }
  GLFWwindow* window_ = nullptr;
};

TEST_F(SingleInstance, ASecondStartRevealsTheFirstInstancesHiddenOrMinimizedWindow) {
  const platform::InstanceClaim first = platform::claim_single_instance([] {});
  ASSERT_EQ(first.role, platform::InstanceRole::First);
  // Within one process, too, the mutex is found taken.
  EXPECT_EQ(platform::claim_single_instance([] {}).role, platform::InstanceRole::AlreadyRuns);

  EXPECT_EQ(second_start(), 1);  // no window yet: the second start just ends

  GLFWwindow* window = open_window("Kestrow");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_FALSE);
  EXPECT_EQ(second_start(), 0);
  EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_TRUE);

  glfwIconifyWindow(window);
  glfwPollEvents();
  ASSERT_EQ(glfwGetWindowAttrib(window, GLFW_ICONIFIED), GLFW_TRUE);
  EXPECT_EQ(second_start(), 0);
  EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_ICONIFIED), GLFW_FALSE);
  EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_TRUE);
}

TEST_F(SingleInstance, AWindowOfAnotherTitleIsNotTheProgramsAndAFreedInstanceIsTakenAgain) {
  {
    const platform::InstanceClaim first = platform::claim_single_instance([] {});
    ASSERT_EQ(first.role, platform::InstanceRole::First);
    GLFWwindow* window = open_window("Kestrow settings");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(second_start(), 1);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_FALSE);
  }
  // The first instance has ended: the next start is the first again.
  EXPECT_EQ(second_start(), 2);
}

}  // namespace

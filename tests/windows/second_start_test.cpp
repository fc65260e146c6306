// A second start finds the first instance through the session's mutex and brings its window,
// titled "Kestrow", to the front: shown when hidden in the tray, restored when minimized. A window
// of another program with the same title (Explorer open on the install folder) is left alone.

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>
// After windows.h: alone the toolkit's header defines the system's calling-convention names
// itself.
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

// A top-level window of another program titled "Kestrow", as Explorer shows one open on the
// program's install folder: visible, on top of the program's hidden window.
class DecoyWindow {
 public:
  DecoyWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClass;
    ::RegisterClassExW(&window_class);
    window_ = ::CreateWindowExW(0, kClass, L"Kestrow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  ~DecoyWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  DecoyWindow(const DecoyWindow&) = delete;
  DecoyWindow& operator=(const DecoyWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  static constexpr wchar_t kClass[] = L"CabinetWClass";  // Explorer's folder windows' class
  HWND window_ = nullptr;
};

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

TEST_F(SingleInstance, AFolderWindowTitledKestrowIsPassedOverForTheProgramsOwn) {
  const platform::InstanceClaim first = platform::claim_single_instance([] {});
  ASSERT_EQ(first.role, platform::InstanceRole::First);
  GLFWwindow* window = open_window("Kestrow");
  ASSERT_NE(window, nullptr);
  const DecoyWindow decoy;
  ASSERT_NE(decoy.handle(), nullptr);
  // By its title alone the folder window is the one found.
  ASSERT_EQ(::FindWindowW(nullptr, L"Kestrow"), decoy.handle());

  EXPECT_EQ(second_start(), 0);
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

// A mutex of the program's name that somebody else made first, with an access list of their own
// (here the system's account owns it and alone may open it), is not taken for a running
// instance: the program starts without the lock. The program's own mutex grants the user alone.
// Wine runs every process as one user: whether it refuses the opening or reports the object as
// existing, the outcome must be the same; only real Windows shows another user's session.
TEST_F(SingleInstance, AMutexOfTheNameThatSomebodyElseMadeIsNotTrusted) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:SYD:P(A;;GA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  HANDLE squatter = ::CreateMutexW(&attributes, FALSE, L"Local\\KestrowSingleInstance");
  ::LocalFree(descriptor);
  ASSERT_NE(squatter, nullptr);
  {
    const platform::InstanceClaim claim = platform::claim_single_instance([] {});
    EXPECT_EQ(claim.role, platform::InstanceRole::NameHeldByAnother);
    EXPECT_EQ(claim.lock, nullptr);
  }
  ::CloseHandle(squatter);

  // The program's own: only the user is granted anything.
  const platform::InstanceClaim first = platform::claim_single_instance([] {});
  ASSERT_EQ(first.role, platform::InstanceRole::First);
  HANDLE mine = ::OpenMutexW(READ_CONTROL, FALSE, L"Local\\KestrowSingleInstance");
  ASSERT_NE(mine, nullptr);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR own = nullptr;
  ASSERT_EQ(::GetSecurityInfo(mine, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &own),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 1);
  ::LocalFree(own);
  ::CloseHandle(mine);
}

}  // namespace

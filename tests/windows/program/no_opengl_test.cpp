// The program on a machine whose OpenGL stops short of 3.2 (a virtual machine, a remote session,
// the basic display driver): the window cannot be made, and the reason shows in a message box
// titled "Kestrow" instead of going to a console nobody sees; the program then ends with code 1.
// Mesa, which draws for Wine here, offers OpenGL 3.1 at most to this test and the programs it
// starts (the test's environment, set by cmake/windows_tests.cmake).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "config/data_dir.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "windows/message_box.h"
#include "windows/program/windows_program.h"
#include "windows/roaming_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(WindowsProgramWithoutOpenGl, SaysWhyInAMessageBoxAndEndsWithCodeOne) {
  SetAside data(data_dir());
  const char* opengl = std::getenv("MESA_GL_VERSION_OVERRIDE");
  ASSERT_NE(opengl, nullptr) << "run through ctest, which limits Mesa's OpenGL";
  WindowsProgram program(beside_this_program(L"kestrow-against-devserver.exe"), {});
  ASSERT_TRUE(program.started());

  HWND box = nullptr;
  ASSERT_TRUE(eventually(
      [&] {
        box = find_message_box(L"Kestrow");
        return box != nullptr || program.wait(0ms).has_value();
      },
      120s));
  ASSERT_NE(box, nullptr) << "the program ended without a message box";
  std::wstring error;
  for (const std::wstring& text : control_texts(box))
    if (text.rfind(L"Error: ", 0) == 0) error = text;
  EXPECT_GT(error.size(), std::wstring(L"Error: ").size()) << "no error text in the box";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "ended before the box was closed";

  press_ok(box);
  EXPECT_EQ(program.wait(60s), 1u);
}

}  // namespace

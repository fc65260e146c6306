// The real program under an X display: a window that was covered and is uncovered again shows its
// picture again, even when nothing in it changes and no frame would otherwise be drawn.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/test_bus.h"
#include "window/program_home.h"
#include "window/x_input.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kLimit = 60s;  // a safety net for slow sanitizer builds; never waited out
constexpr std::uint32_t kCoverColour = 0xFF00FF;  // a colour the program never draws

// The one-letter state of a process in /proc (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto end = stat.rfind(") ");
  return end == std::string::npos ? '?' : stat[end + 2];
}

TEST(Window, AnUncoveredWindowShowsItsPictureAgainThoughNothingChanged) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests need an X display (scripts/test)";
  struct Case {
    const char* name;
    // The program is held still while the window is uncovered, for longer than it waits between
    // idle frames: the window system's request is what is left to tell it to draw.
    bool busy;
  };
  const Case cases[] = {{"while it waits for something to happen", false},
                        {"while it is busy for a moment", true}};
  ProgramHome home;
  auto program = home.start({});
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kLimit)) << program->stderr_text();
  XInput input;
  ASSERT_TRUE(input.connected());
  ASSERT_TRUE(eventually([&] { return input.find_window("Kestrow", program->pid()); }, kLimit));

  // A point inside the main panel, away from any text.
  const int x = 60, y = 560;
  std::uint32_t drawn = 0;
  // Other programs' windows may come and go on the shared display: this one is raised first, and
  // its picture is whatever it settles on.
  input.raise();
  ASSERT_TRUE(eventually(
      [&] {
        const auto colour = input.colour_at(x, y);
        if (!colour || *colour == 0 || *colour == kCoverColour) return false;
        drawn = *colour;
        return true;
      },
      kLimit));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input.raise();
    ASSERT_TRUE(eventually([&] { return input.colour_at(x, y) == drawn; }, kLimit));
    if (c.busy) {
      ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
      ASSERT_TRUE(eventually([&] { return process_state(program->pid()) == 'T'; }, kLimit));
    }
    input.cover(x - 40, y - 40, 200, 80, kCoverColour);
    EXPECT_EQ(input.colour_at(x, y), kCoverColour);
    input.uncover();
    if (c.busy) {
      // Longer than the one second an idle program waits before it looks again; only the length
      // of the pause depends on this, never the outcome.
      std::this_thread::sleep_for(1500ms);
      ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);
    }
    EXPECT_TRUE(eventually([&] { return input.colour_at(x, y) == drawn; }, 20s))
        << "the uncovered part stayed as the cover left it";
  }
  EXPECT_TRUE(program->running());
}

}  // namespace

// The real program under an X display: a window that was covered and is uncovered again shows its
// picture again, even when nothing in it changes and no frame would otherwise be drawn.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "app/palette.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/test_bus.h"
#include "window/program_home.h"
#include "window/x_input.h"

namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t kCoverColour = 0xFF00FF;  // a colour the program never draws

// The one-letter state of a process in /proc (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(") ");
  return end == std::string::npos ? '?' : stat[end + 2];
}

// Holds the program still (SIGSTOP) at a moment when its GUI thread waits for events, not in the
// middle of a pass; false when no such moment came within the limit. That wait watches two files
// or more (the display's connection and the loop's own wake-up); a round trip to the display
// inside a pass waits on one.
bool stop_while_waiting(pid_t pid) {
  constexpr long kPoll = 7, kPpoll = 271;
  bool held = false;
  eventually(
      [&] {
        if (::kill(pid, SIGSTOP) != 0) return true;  // the program is gone: no use trying on
        if (!eventually([&] { return process_state(pid) == 'T'; }, kSafetyLimit)) return true;
        // The GUI thread is the process's first thread: its call's number, then its arguments.
        std::istringstream call(read_file("/proc/" + std::to_string(pid) + "/syscall"));
        long number = -1;
        std::string fds, count;
        call >> number >> fds >> count;
        const long watched = count.empty() ? 0 : std::strtol(count.c_str(), nullptr, 16);
        held = (number == kPoll || number == kPpoll) && watched >= 2;
        if (!held) ::kill(pid, SIGCONT);
        return held;
      },
      kSafetyLimit);
  return held;
}

// The whole lines of the program's frame log (one being written is left out).
std::vector<std::string> log_lines(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::string text = read_file(log);
  text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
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
  TempDir work;
  const std::filesystem::path log = work / "frames";
  auto program = home.start({}, {}, {{"KESTROW_FRAME_LOG", log.string()}});
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(wait_for_file(home.frame_ran(), kSafetyLimit)) << program->stderr_text();
  XInput input;
  ASSERT_TRUE(input.connected());
  ASSERT_TRUE(
      eventually([&] { return input.find_window("Kestrow", program->pid()); }, kSafetyLimit));

  // A point inside the main panel, away from any text: it shows the panel's colour.
  const int x = 60, y = 560;
  const auto shows_panel = [&] {
    const auto colour = input.colour_at(x, y);
    if (!colour) return false;
    const auto off = [](int a, int b) { return std::abs(a - b) > 2; };
    const Rgb pixel{static_cast<std::uint8_t>(*colour >> 16),
                    static_cast<std::uint8_t>(*colour >> 8), static_cast<std::uint8_t>(*colour)};
    return !off(pixel.r, kStandardPalette.panel_bg.r) &&
           !off(pixel.g, kStandardPalette.panel_bg.g) && !off(pixel.b, kStandardPalette.panel_bg.b);
  };
  // Other programs' windows come and go on the shared display, all at its top left corner: this
  // one moves down, so that the part covered here is its own and no other's.
  input.move_to(300, 384);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input.raise();
    ASSERT_TRUE(eventually(shows_panel, kSafetyLimit));
    std::size_t passes_before = 0;
    if (c.busy) {
      // After the frames that follow any change, the program draws nothing while nothing
      // changes. (Held still sooner, it would still draw them when it goes on, which proves
      // nothing; this pause decides how much the case proves, never whether it passes.)
      std::this_thread::sleep_for(2s);
      ASSERT_TRUE(stop_while_waiting(program->pid()));
      passes_before = log_lines(log).size();
    }
    input.cover(x - 40, y - 40, 200, 80, kCoverColour);
    EXPECT_EQ(input.colour_at(x, y), kCoverColour);
    input.uncover();
    if (c.busy) {
      // Nobody else restores the picture: until the program draws, the cover's colour stays.
      EXPECT_EQ(input.colour_at(x, y), kCoverColour);
      // Longer than the one second an idle program waits before it looks again, so that waking
      // early says nothing; only the length of the pause depends on this, never the outcome.
      std::this_thread::sleep_for(1500ms);
      ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);
      // The very pass that takes the window system's request draws: nothing else would ask for a
      // frame (a later repaint from the jobs would, seconds later).
      ASSERT_TRUE(
          eventually([&] { return log_lines(log).size() >= passes_before + 2; }, kSafetyLimit));
      const auto lines = log_lines(log);
      EXPECT_EQ(lines[passes_before], "pass");
      std::string after;
      for (std::size_t i = passes_before; i < lines.size() && i < passes_before + 8; ++i)
        after += lines[i] + " ";
      EXPECT_EQ(lines[passes_before + 1], "drawn")
          << "the first pass after going on drew nothing: " << after;
    }
    EXPECT_TRUE(eventually(shows_panel, kSafetyLimit))
        << "the uncovered part stayed as the cover left it";
  }
  EXPECT_TRUE(program->running());
}

}  // namespace

#ifdef KESTROW_TEST_HOOKS
#include "app/host/test_hooks.h"

#include <GL/gl.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {
// Panels that size themselves to their content take their final size on the second frame.
constexpr int kSettledFrame = 4;
}  // namespace

TestHooks::TestHooks() {
  const char* path = std::getenv("KESTROW_SCREENSHOT");
  if (path != nullptr) path_ = path;
  const char* mark = std::getenv("KESTROW_FIRST_FRAME");
  if (mark != nullptr) first_frame_path_ = mark;
  const char* ran = std::getenv("KESTROW_FRAME_RAN");
  if (ran != nullptr) frame_ran_path_ = ran;
}

namespace {
void touch(std::string& path) {
  if (path.empty()) return;
  if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
  path.clear();
}

// The mark holds the processor time the whole process has used so far, in milliseconds: unlike
// the time on the clock, that does not depend on what else the machine is doing. Written under a
// temporary name and renamed, so that whoever waits for the file never reads it half written.
void mark_with_processor_time(std::string& path) {
  if (path.empty()) return;
  const std::string temp = path + ".part";
  if (std::FILE* file = std::fopen(temp.c_str(), "w")) {
    std::fprintf(file, "%.1f\n", 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
    std::fclose(file);
    std::rename(temp.c_str(), path.c_str());
  }
  path.clear();
}
}  // namespace

void TestHooks::after_update() {
  touch(frame_ran_path_);
}

void TestHooks::after_frame(int width, int height) {
  mark_with_processor_time(first_frame_path_);
  if (path_.empty() || done_ || ++frames_seen_ < kSettledFrame) return;
  done_ = true;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // The picture is written under a temporary name and renamed, so a reader never sees half.
  const std::string temp = path_ + ".part";
  stbi_flip_vertically_on_write(1);
  if (stbi_write_png(temp.c_str(), width, height, 3, pixels.data(), width * 3) != 0) {
    std::rename(temp.c_str(), path_.c_str());
  }
}
#endif

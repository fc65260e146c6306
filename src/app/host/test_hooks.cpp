#include "app/host/test_hooks.h"

#include <GL/gl.h>
// The names of OpenGL after 1.1 (Windows' gl.h stops at 1.1; the calls used are all 1.1).
#include <GL/glext.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace {
// Panels that size themselves to their content take their final size on the second frame.
constexpr int kSettledFrame = 4;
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

TestHooks::TestHooks() {
  const char* path = std::getenv("KESTROW_SCREENSHOT");
  if (path != nullptr) path_ = path;
  const char* mark = std::getenv("KESTROW_FIRST_FRAME");
  if (mark != nullptr) first_frame_path_ = mark;
  const char* content = std::getenv("KESTROW_FIRST_CONTENT");
  if (content != nullptr) first_content_path_ = content;
  const char* ran = std::getenv("KESTROW_FRAME_RAN");
  if (ran != nullptr) frame_ran_path_ = ran;
  const char* snapshots = std::getenv("KESTROW_SNAPSHOT_DIR");
  if (snapshots != nullptr) snapshot_dir_ = snapshots;
  const char* log = std::getenv("KESTROW_FRAME_LOG");
  if (log != nullptr) frame_log_ = log;
}

namespace {
void append_line(const std::string& path, const char* line) {
  if (path.empty()) return;
  if (std::FILE* file = std::fopen(path.c_str(), "a")) {
    std::fputs(line, file);
    std::fclose(file);
  }
}

void touch(std::string& path) {
  if (path.empty()) return;
  if (std::FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
  path.clear();
}
}  // namespace

namespace {

void write_probe(const Probe& probe, const std::string& path) {
  nlohmann::json items = nlohmann::json::array();
  for (const DrawnItem& item : probe.items) {
    items.push_back({{"text", item.text},
                     {"kind", static_cast<int>(item.kind)},
                     {"min", {item.min.x, item.min.y}},
                     {"max", {item.max.x, item.max.y}},
                     {"enabled", item.enabled},
                     {"checked", item.checked},
                     {"focused", item.focused},
                     {"cut", item.cut},
                     {"root", item.root}});
  }
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << items.dump();
  }
  std::rename(temp.c_str(), path.c_str());
}

}  // namespace

void TestHooks::after_update() {
  touch(frame_ran_path_);
  append_line(frame_log_, "pass\n");
  if (snapshot_dir_.empty()) return;
  const std::string request = snapshot_dir_ + "/request";
  // Only frames that drew something tell what is on screen.
  if (!probe_.items.empty() && std::filesystem::exists(request)) {
    std::filesystem::remove(request);
    write_probe(probe_, snapshot_dir_ + "/probe.json");
    shot_pending_ = true;
  }
  probe_.clear();
}

namespace {

void write_screenshot(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // The picture is written under a temporary name and renamed, so a reader never sees half.
  const std::string temp = path + ".part";
  stbi_flip_vertically_on_write(1);
  if (stbi_write_png(temp.c_str(), width, height, 3, pixels.data(), width * 3) != 0) {
    std::rename(temp.c_str(), path.c_str());
  }
}

}  // namespace

void TestHooks::after_frame(int width, int height) {
  append_line(frame_log_, "drawn\n");
  mark_with_processor_time(first_frame_path_);
  if (ImGui::GetDrawData()->TotalVtxCount > 0) mark_with_processor_time(first_content_path_);
  if (shot_pending_) {
    shot_pending_ = false;
    write_screenshot(snapshot_dir_ + "/shot.png", width, height);
  }
  if (path_.empty() || done_ || ++frames_seen_ < kSettledFrame) return;
  done_ = true;
  write_screenshot(path_, width, height);
}

std::unique_ptr<LoopObserver> make_loop_observer() {
  return std::make_unique<TestHooks>();
}

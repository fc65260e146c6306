// The toolkit's own GLFW + OpenGL 3 example loop reduced to one window with one line of text: the
// floor that the program's start-up time and memory are measured against (bench/window_idle.sh).
// It follows the published example step by step and adds only the first-frame mark that the
// program's test hooks make: with KESTROW_FIRST_FRAME set, a file of that name appears once the
// first frame has been drawn, holding the processor time used so far in milliseconds. The toolkit
// leaves a new window out of its first frame (it measures it first), so that frame is empty; with
// KESTROW_FIRST_CONTENT set, a second mark appears once a frame has drawn the window.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void glfw_error_callback(int error, const char* description) {
  std::fprintf(stderr, "Glfw Error %d: %s\n", error, description);
}

// Creates the mark once, as the program's test hooks do: the processor time used so far in
// milliseconds, written under a temporary name and renamed. An empty name does nothing.
void mark_first_frame(std::string& path) {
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

int main() {
  const char* mark = std::getenv("KESTROW_FIRST_FRAME");
  std::string first_frame_path = mark != nullptr ? mark : "";
  const char* content_mark = std::getenv("KESTROW_FIRST_CONTENT");
  std::string first_content_path = content_mark != nullptr ? content_mark : "";

  glfwSetErrorCallback(glfw_error_callback);
  if (!glfwInit()) return 1;

  // GL 3.0 + GLSL 130, as the example chooses on Linux.
  const char* glsl_version = "#version 130";
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);

  GLFWwindow* window =
      glfwCreateWindow(1280, 720, "Dear ImGui GLFW+OpenGL3 example", nullptr, nullptr);
  if (window == nullptr) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);  // Enable vsync

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::StyleColorsDark();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init(glsl_version);

  const ImVec4 clear_color = ImVec4(0.45f, 0.55f, 0.60f, 1.00f);
  while (!glfwWindowShouldClose(window)) {
    glfwPollEvents();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();

    ImGui::Begin("Hello, world!");
    ImGui::Text("This is some useful text.");
    ImGui::End();

    ImGui::Render();
    int display_w = 0, display_h = 0;
    glfwGetFramebufferSize(window, &display_w, &display_h);
    glViewport(0, 0, display_w, display_h);
    glClearColor(clear_color.x * clear_color.w, clear_color.y * clear_color.w,
                 clear_color.z * clear_color.w, clear_color.w);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    mark_first_frame(first_frame_path);
    if (ImGui::GetDrawData()->TotalVtxCount > 0) mark_first_frame(first_content_path);
    glfwSwapBuffers(window);
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();

  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

#include "app/host/font_texture.h"

#include <GL/gl.h>
// The names of OpenGL after 1.1 (Windows' gl.h stops at 1.1; the calls used are all 1.1).
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdint>

namespace {

// Texture swizzles, which spread one channel over the others, are part of OpenGL from 3.3 on.
bool has_swizzle() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 3 || (major == 3 && minor >= 3);
}

}  // namespace

void FontTexture::create_renderer_objects(ImFontAtlas& atlas) {
  // The renderer makes its objects on the first frame, with a texture of whatever atlas the
  // context holds at that moment; a small stand-in takes that place and its texture is dropped.
  // The stand-in holds one white pixel as its texture, so the renderer finds nothing to build:
  // an empty atlas would first be filled with the toolkit's default font.
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas stand_in;
  stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  stand_in.TexPixelsRGBA32[0] = 0xFFFFFFFFu;
  stand_in.TexWidth = 1;
  stand_in.TexHeight = 1;
  io.Fonts = &stand_in;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = &atlas;
}

void FontTexture::upload(ImFontAtlas& atlas) {
  release();
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (has_swizzle()) {
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  } else {
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  id_ = id;
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)));
  atlas.ClearTexData();
}

void FontTexture::release() {
  if (id_ == 0) return;
  const GLuint id = id_;
  glDeleteTextures(1, &id);
  id_ = 0;
}

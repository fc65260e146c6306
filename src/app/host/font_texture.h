#pragma once
// The font atlas as the renderer's texture. The renderer's own upload widens the atlas to four
// bytes a pixel (four times the memory, in the driver and again while converting); this one
// keeps one byte a pixel and lets the driver read it as white with that alpha, where the driver
// can (OpenGL 3.3 and later), and widens it only where it cannot.

#include <imgui.h>

class FontTexture {
 public:
  FontTexture() = default;
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;

  // Makes the renderer's shaders and buffers without letting it make a texture of `atlas`
  // (it would widen it): called once, after the renderer is set up and before its first frame.
  static void create_renderer_objects(ImFontAtlas& atlas);

  // Replaces the texture with the atlas's pixels, marks the atlas with it and frees the pixels
  // in memory (a rebuild makes them again). With the drawing context current.
  void upload(ImFontAtlas& atlas);
  // Deletes the texture; with the drawing context still current.
  void release();

 private:
  unsigned int id_ = 0;
};

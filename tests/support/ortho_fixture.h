// A real OpenGL frame for scene-object drawing tests: a 32 x 32 pixel
// context (Mesa, offscreen) looking straight down -z at x and y from 0 to
// 16 (two pixels per unit), a scene with one buffer and a render context
// record filled as the buffer fills it. Frame() draws the scene's object
// root and reads the pixels back, row 0 at the bottom.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../render/gl_fixture.h"
#include "render/context/state_cache.h"
#include "scene/tree/scene.h"

namespace engine::test {

class OrthoGLTest : public GLTest {
 public:
  static constexpr int kSize = 32;

 protected:
  void SetUp() override {
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 16, 0, 16, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.ViewportWidth = ctx.ViewportHeight = kSize;
    ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
    ctx.VisibilityCulling = TKRTVisibilityCulling::vcNone;
    scene.CurrentBuffer = &buffer;
  }

  // Clears to black, sets the current colour to green (what geometry
  // without colours draws in), draws the object root.
  std::vector<uint8_t> Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 1, 0, 1);
    scene.ObjectRoot().RenderObject(ctx);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static const uint8_t* Pixel(const std::vector<uint8_t>& px, int x, int y) { return &px[size_t((y * kSize + x) * 4)]; }

  // The pixels with red or green above half, counted, with their bounding
  // box (x1 and y1 one past the last lit column and row); each lit pixel
  // also goes to check.
  struct LitArea {
    int count = 0, x0 = kSize, x1 = 0, y0 = kSize, y1 = 0;
  };
  template <typename Check>
  static LitArea Lit(const std::vector<uint8_t>& px, Check check) {
    LitArea a;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = Pixel(px, x, y);
        if (p[0] < 128 && p[1] < 128) continue;
        ++a.count;
        check(p);
        a.x0 = std::min(a.x0, x), a.x1 = std::max(a.x1, x + 1), a.y0 = std::min(a.y0, y), a.y1 = std::max(a.y1, y + 1);
      }
    return a;
  }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TRenderContextInfo ctx;
};

}  // namespace engine::test
